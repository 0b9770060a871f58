// SPDX-License-Identifier: MIT
// employees.cpp - the C++ interface of trelm on 200,000 records: three indexes (a unique id, the
// salary, the order of arrival), a bulk load, searches, salary ranges, raises with modify,
// erasures and the structure's check. Its output is deterministic: the records come from a
// fixed linear congruential sequence.
#include <trelm.hpp>

#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

struct Employee {
    int id;
    std::string name;
    int salary;
};

namespace {

enum : short { by_id = 0, by_salary = 1, by_arrival = 2 };

std::uint32_t next_random(std::uint32_t &state)
{
    state = state * 1664525u + 1013904223u;
    return state >> 8;
}

} // namespace

int main()
{
    constexpr int count = 200000;
    std::uint32_t seed = 2024;
    std::vector<Employee> hires;
    hires.reserve(count);
    for (int i = 1; i <= count; ++i) {
        std::string name(1, 'E');
        name += std::to_string(i);
        hires.push_back({i, std::move(name), 2000 + static_cast<int>(next_random(seed) % 8000)});
    }

    // Ids arrive in ascending order: the id tree is loaded as a list and built once.
    trelm::structure<Employee> staff{trelm::from_range, hires,
                                     trelm::balanced_tree(&Employee::id, trelm::unique),
                                     trelm::balanced_tree(&Employee::salary), trelm::fifo()};
    std::cout << "loaded " << staff.size() << " employees\n";

    auto [dup, added] = staff.emplace(77, "Duplicate", 1);
    std::cout << "adding id 77 again: " << (added ? "added" : "refused") << ", kept " << dup->name
              << "\n";

    auto ada = staff.index(by_id).find(123456);
    std::cout << "id 123456: " << ada->name << ", salary " << ada->salary << "\n";

    auto salaries = staff.index(by_salary);
    auto [lo, hi] = salaries.equal_range(5000);
    std::cout << "salary 5000: " << std::distance(lo, hi) << " employees, first id " << lo->id
              << "\n";
    long in_range = std::distance(salaries.lower_bound(6000), salaries.upper_bound(6099));
    std::cout << "salaries 6000 to 6099: " << in_range << " employees\n";
    std::cout << "highest salary: " << salaries.rbegin()->salary << " (id " << salaries.rbegin()->id
              << ")\n";

    // A 10 % raise for everyone under 2100; each raise relinks the value in the salary tree.
    std::vector<trelm::structure<Employee>::iterator> low;
    for (auto it = salaries.begin(); it != salaries.end() && it->salary < 2100; ++it)
        low.push_back(staff.project(it, by_id));
    for (auto it : low)
        staff.modify(it, [](Employee &e) { e.salary += e.salary / 10; });
    std::cout << "raised " << low.size() << " employees; lowest salary now "
              << salaries.begin()->salary << "\n";

    std::size_t erased = 0;
    for (int id = 1000; id <= count; id += 1000)
        erased += staff.erase(by_id, id);
    std::cout << "erased " << erased << " employees, " << staff.size() << " left\n";
    std::cout << "first arrivals: ";
    int shown = 0;
    for (const Employee &e : staff.index(by_arrival)) {
        if (shown++ == 3) break;
        std::cout << e.name << " ";
    }
    std::cout << "\n";

    trelm::check_report report = staff.check();
    std::cout << "check: " << report.detected << " detected, " << report.corrected
              << " corrected; verify: " << (staff.verify() ? "ordered" : "DISORDERED") << "\n";
    staff.print_info(std::cout);
    return report.detected == 0 && staff.verify() ? 0 : 1;
}
