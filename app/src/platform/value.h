// The values that cross a channel between the studio and its host: null, booleans, 64-bit integers,
// reals, texts, bytes, lists and maps with text keys.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <map>
#include <memory>
#include <variant>
#include <vector>

namespace reelwick {

// Holds one value of eight kinds in a variant, the kind being set by the constructor used. Readers
// check the kind or try an accessor; the pointer it returns points into storage this value holds,
// so it must not be kept past the value's end or a new assignment to it. Lists and maps sit behind
// shared pointers to const, so copying a value shares them rather than copying their items.
class Value {
public:
    using List = std::vector<Value>;
    using Map = std::map<QString, Value>;
    // Must keep the order of the alternatives in m_data, because kind() casts the variant's index:
    // a text is at index 4, which is Kind::Text.
    enum class Kind { Null, Bool, Int, Real, Text, Bytes, List, Map };

    Value() = default;
    Value(std::nullptr_t) { }
    Value(bool value)
        : m_data(value)
    {
    }
    Value(int value)
        : m_data(std::int64_t(value))
    {
    }
    Value(std::int64_t value)
        : m_data(value)
    {
    }
    Value(double value)
        : m_data(value)
    {
    }
    Value(const QString& value)
        : m_data(value)
    {
    }
    // Without this overload a string literal would become a bool, since the built-in pointer
    // conversion wins over one through QString.
    Value(const char* utf8)
        : m_data(QString::fromUtf8(utf8))
    {
    }
    Value(const QByteArray& value)
        : m_data(value)
    {
    }
    Value(List value)
        : m_data(std::make_shared<const List>(std::move(value)))
    {
    }
    Value(Map value)
        : m_data(std::make_shared<const Map>(std::move(value)))
    {
    }
    static Value texts(const QStringList& list);

    Kind kind() const { return Kind(m_data.index()); }
    bool isNull() const { return kind() == Kind::Null; }
    bool isText() const { return kind() == Kind::Text; }

    // Each accessor returns nullptr when the value is of another kind.
    const bool* asBool() const { return std::get_if<bool>(&m_data); }
    const std::int64_t* asInt() const { return std::get_if<std::int64_t>(&m_data); }
    const double* asReal() const { return std::get_if<double>(&m_data); }
    const QString* asText() const { return std::get_if<QString>(&m_data); }
    const QByteArray* asBytes() const { return std::get_if<QByteArray>(&m_data); }
    const List* asList() const;
    const Map* asMap() const;

    friend bool operator==(const Value& a, const Value& b);

private:
    std::variant<std::monostate, bool, std::int64_t, double, QString, QByteArray, std::shared_ptr<const List>,
        std::shared_ptr<const Map>>
        m_data;
};

} // namespace reelwick
