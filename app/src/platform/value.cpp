/*
 * Builds a list value from texts, gives read access to shared lists and maps, and compares two
 * values by content at any depth.
 */
#include "platform/value.h"

namespace reelwick {

Value Value::texts(const QStringList& list)
{
    List values;
    for (const auto& text : list)
        values.emplace_back(text);
    return Value(std::move(values));
}

const Value::List* Value::asList() const
{
    auto held = std::get_if<std::shared_ptr<const List>>(&m_data);
    return held ? held->get() : nullptr;
}

const Value::Map* Value::asMap() const
{
    auto held = std::get_if<std::shared_ptr<const Map>>(&m_data);
    return held ? held->get() : nullptr;
}

bool operator==(const Value& a, const Value& b)
{
    if (a.kind() != b.kind()) return false;
    // Shared pointers compare by address, so the last line would call two separately built lists
    // with equal items different.
    if (a.asList()) return *a.asList() == *b.asList();
    if (a.asMap()) return *a.asMap() == *b.asMap();
    return a.m_data == b.m_data;
}

} // namespace reelwick
