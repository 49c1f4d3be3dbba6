#pragma once
// The text of one member of pyrrel's one-line status JSON, as written ("<missing>" when absent).
#include <string>

inline std::string statusWert(const std::string& json, const std::string& schluessel)
{
    const auto k = json.find("\"" + schluessel + "\":");
    if (k == std::string::npos) return "<missing>";
    const auto a = k + schluessel.size() + 3;
    auto e = a;
    if (json[a] == '"') e = json.find('"', a + 1) + 1;
    else
        while (e < json.size() && json[e] != ',' && json[e] != '}' && json[e] != ']') ++e;
    return json.substr(a, e - a);
}
