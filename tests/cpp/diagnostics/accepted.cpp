// SPDX-License-Identifier: MIT
// expect: compiles
// What the refusals beside this file must not refuse: a key with only operator< and operator==,
// a widening search key, a text searched on a std::string key.
#include <trelm.hpp>
#include <string>
struct Money {
    long cents;
    bool operator<(const Money &o) const { return cents < o.cents; }
    bool operator==(const Money &o) const { return cents == o.cents; }
};
struct Employee {
    long id;
    std::string name;
    Money pay;
};
int main()
{
    trelm::structure<Employee> staff{trelm::balanced_tree(&Employee::id),
                                     trelm::sorted_list(&Employee::name),
                                     trelm::unbalanced_tree(&Employee::pay)};
    short id = 3;
    return static_cast<int>(staff.index_as<long>(0).count(id) +
                            staff.index_as<std::string>(1).count("nut"));
}
