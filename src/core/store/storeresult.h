#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace tarvic {

// What a store verb that can fail gives back: the value it read, or why it failed — the
// driver's reason, or why the statement never ran. A caller that drops it drops a failure the
// operator may need to hear of, hence [[nodiscard]]. A result made by default is a failure: a
// request that never ran (the service was closing) is answered with one.
template <typename T = std::monostate>
class [[nodiscard]] StoreResult {
public:
    StoreResult() = default;

    static StoreResult success(T value = T())
    {
        StoreResult result;
        result.m_value = std::move(value);
        result.m_reason.clear();
        return result;
    }
    static StoreResult failure(QString reason)
    {
        StoreResult result;
        result.m_reason = reason.isEmpty() ? QStringLiteral("the database gave no reason") : std::move(reason);
        return result;
    }
    // The same failure for a verb of another value.
    template <typename U>
    static StoreResult failureOf(const StoreResult<U> &other)
    {
        return failure(other.reason());
    }

    bool ok() const { return m_value.has_value(); }
    // The value read; T() when the verb failed.
    T value() const { return m_value.value_or(T()); }
    // Empty when ok.
    const QString &reason() const { return m_reason; }

private:
    std::optional<T> m_value;
    QString m_reason = QStringLiteral("the request was not run");
};

using StoreStatus = StoreResult<>;

} // namespace tarvic
