/*
 * Turns the tool's printed JSON into a tree of values that tests query by key and index. parse()
 * lets nlohmann/json read the text, then the private constructor copies the result node by node,
 * so nothing refers to the library's tree afterwards. The typed accessors go through expect(),
 * which turns a wrong kind into an exception. Lookups return references into the tree, so they are
 * valid only while the value they came from exists.
 */
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

// A parsed JSON value for the tests that read the tool's output. parse()
// accepts exactly one strict JSON document (RFC 8259, nlohmann/json's reader)
// and throws std::runtime_error for anything else, so a test fails on output
// that other JSON readers would refuse. Accessors of the wrong kind throw too.
class JsonValue {
public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    JsonValue() = default;

    static JsonValue parse(const std::string& text)
    {
        try {
            return JsonValue(nlohmann::json::parse(text));
        } catch (const nlohmann::json::exception& e) {
            throw std::runtime_error(e.what());
        }
    }

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Null; }

    bool asBool() const
    {
        expect(Bool);
        return m_bool;
    }
    int64_t asInt() const
    {
        expect(Number);
        return m_int;
    }
    const std::string& asString() const
    {
        expect(String);
        return m_string;
    }
    const std::vector<JsonValue>& items() const
    {
        expect(Array);
        return m_items;
    }
    // Arrays count their elements and objects their members. For other kinds members() throws, so
    // a string or null has no size, not even 0.
    size_t size() const { return m_kind == Array ? m_items.size() : members().size(); }
    const JsonValue& operator[](size_t index) const
    {
        expect(Array);
        // A missing element throws with its index, where plain vector indexing would be undefined
        // behaviour.
        if (index >= m_items.size())
            throw std::runtime_error("index " + std::to_string(index) + " past the array");
        return m_items[index];
    }
    // Without this overload a literal 0 would fit both size_t and const char* and not compile. A
    // negative index turns into a huge one and is caught by the range check.
    const JsonValue& operator[](int index) const { return (*this)[static_cast<size_t>(index)]; }
    const std::map<std::string, JsonValue>& members() const
    {
        expect(Object);
        return m_members;
    }
    bool has(const std::string& key) const { return members().count(key) != 0; }
    const JsonValue& operator[](const std::string& key) const
    {
        // members() has checked the kind by the time found is compared, so m_members can be used
        // directly below.
        const auto found = members().find(key);
        if (found == m_members.end())
            throw std::runtime_error("no member \"" + key + "\"");
        return found->second;
    }
    const JsonValue& operator[](const char* key) const { return (*this)[std::string(key)]; }

private:
    explicit JsonValue(const nlohmann::json& value)
    {
        switch (value.type()) {
        case nlohmann::json::value_t::boolean:
            m_kind = Bool;
            m_bool = value.get<bool>();
            break;
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
        case nlohmann::json::value_t::number_float:
            m_kind = Number;
            // Fractions are cut off towards zero: 2.9 is kept as 2 and -2.9 as -2, so asInt()
            // cannot tell 2 from 2.9.
            m_int = value.is_number_float() ? static_cast<int64_t>(value.get<double>()) : value.get<int64_t>();
            break;
        case nlohmann::json::value_t::string:
            m_kind = String;
            m_string = value.get<std::string>();
            break;
        case nlohmann::json::value_t::array:
            m_kind = Array;
            for (const nlohmann::json& item : value)
                m_items.push_back(JsonValue(item));
            break;
        case nlohmann::json::value_t::object:
            m_kind = Object;
            // The map sorts by key, so the order of members in the text is not kept and tests
            // cannot check it.
            for (const auto& [key, member] : value.items())
                m_members.emplace(key, JsonValue(member));
            break;
        // A JSON null ends up here, with the same state as a default-constructed value.
        default: m_kind = Null; break;
        }
    }

    void expect(Kind kind) const
    {
        if (m_kind != kind)
            throw std::runtime_error("JSON value of another kind");
    }

    // Tells which of the members below holds the value; the others keep their defaults.
    Kind m_kind = Null;
    bool m_bool = false;
    int64_t m_int = 0;
    std::string m_string;
    std::vector<JsonValue> m_items;
    std::map<std::string, JsonValue> m_members;
};
