// SPDX-License-Identifier: MIT
// expect: requires narrowing_key<U>
#include <trelm.hpp>
struct Employee {
    int id;
};
int main()
{
    trelm::structure<Employee> staff{trelm::balanced_tree(&Employee::id)};
    auto ids = staff.index_as<int>(0);
    // Converted to the int key, 2.9 would become 2 and could wrongly match id 2.
    return ids.find(2.9) == ids.end() ? 0 : 1;
}
