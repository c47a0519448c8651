#include "RowCache.h"

#include <QCoreApplication>
#include <QTimer>
#include <atomic>

namespace engine {

namespace {

// Counts the returns to the event loop that follow a row read: rows read under one count
// belong to one user action. Without an application object (tools, tests without one)
// there are no user actions and the count stays.
std::atomic<quint64> userAction{1};
std::atomic<QCoreApplication*> endPendingIn{nullptr};  // the application whose loop will count
std::atomic<QCoreApplication*> watched{nullptr};       // the application whose end is watched

// An application that ends before its loop counted drops the pending count; the next one
// (perhaps made at the same address) must be counted anew.
void watchEndOf(QCoreApplication* application)
{
    if (watched.exchange(application) == application)
        return;
    QObject::connect(application, &QObject::destroyed, [] {
        endPendingIn = nullptr;
        watched = nullptr;
    });
}

quint64 currentUserAction()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (application)
        watchEndOf(application);
    if (application && endPendingIn.exchange(application) != application) {
        QTimer::singleShot(0, application, [] {
            ++userAction;
            endPendingIn = nullptr;
        });
    }
    return userAction;
}

}  // namespace

void RowCache::forgetEarlierActions() const
{
    const quint64 now = currentUserAction();
    if (action_ == now)
        return;
    rows_.clear();
    arrival_.clear();
    action_ = now;
}

const QVariantList* RowCache::find(qint64 rowId) const
{
    forgetEarlierActions();
    const auto found = rows_.find(rowId);
    return found == rows_.end() ? nullptr : &found->second;
}

const QVariantList& RowCache::put(qint64 rowId, QVariantList values)
{
    forgetEarlierActions();
    if (const auto found = rows_.find(rowId); found != rows_.end()) {
        found->second = std::move(values);
        return found->second;
    }
    while (rows_.size() >= capacity_ && !arrival_.empty()) {
        rows_.erase(arrival_.front());
        arrival_.pop_front();
    }
    arrival_.push_back(rowId);
    return rows_.emplace(rowId, std::move(values)).first->second;
}

quint64 RowCache::userAction()
{
    return currentUserAction();
}

void RowCache::clear()
{
    rows_.clear();
    arrival_.clear();
}

}  // namespace engine
