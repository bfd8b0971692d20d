#include <iostream>
#include <map>
#include <string>

// Counts how often each word occurs on standard input.
int main()
{
    std::map<std::string, int> counts;
    std::string word;
    while (std::cin >> word)
        ++counts[word];
    for (const auto& [text, count] : counts)
        std::cout << text << ": " << count << '\n';
    return 0;
}
