// SPDX-License-Identifier: MIT
// expect: trelm: a comparator of two values must return std::weak_ordering or std::strong_ordering
#include <trelm.hpp>
struct Employee {
    int id;
};
int main()
{
    trelm::structure<Employee> staff{
        trelm::balanced_tree([](const Employee &a, const Employee &b) { return a.id < b.id; })};
    return static_cast<int>(staff.size());
}
