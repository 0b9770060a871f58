// SPDX-License-Identifier: MIT
// expect: trelm: the member's type has no ordering: define operator<=> for it, or operator< and
// operator==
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
    trelm::structure<Employee> staff{trelm::balanced_tree(&Employee::pay)};
    return static_cast<int>(staff.size());
}
