// SPDX-License-Identifier: MIT
// expect: trelm: the key function returns a type with no ordering
#include <trelm.hpp>
struct Money {
    long cents;
};
struct Employee {
    int id;
    Money pay;
};
int main()
{
    trelm::structure<Employee> staff{trelm::sorted_list([](const Employee &e) { return e.pay; })};
    return static_cast<int>(staff.size());
}
