// SPDX-License-Identifier: MIT
// expect: trelm: the member pointer given as a key is not a member of the structure's value type
#include <trelm.hpp>
struct Employee {
    int id;
};
struct Visitor {
    int badge;
};
int main()
{
    trelm::structure<Employee> staff{trelm::unbalanced_tree(&Visitor::badge)};
    return static_cast<int>(staff.size());
}
