#pragma once

#include <fstream>
#include <string>

// One value of the deployment settings file as the local servers read it: NAME="value" lines, quotes
// optional. Empty when the file or the value is missing.
inline std::string deploymentValue(const std::string &file, const std::string &name)
{
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(name + "=", 0) != 0)
            continue;
        std::string value = line.substr(name.size() + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}
