#pragma once

#include <QString>

namespace testsupport {

// A disk of a few hundred kilobytes (a tmpfs mounted on a new folder) that a test fills up or
// makes read-only. Mounting needs root; elsewhere mounted() is false and the test is skipped.
class SmallDisk {
public:
    explicit SmallDisk(const QString& folder, const char* size = "1m");
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    const QString& folder() const { return folder_; }

    void fill();      // a filler file takes every free byte
    void makeRoom();  // the filler goes
    void makeReadOnly();

private:
    QString folder_;
    bool mounted_ = false;
};

}  // namespace testsupport
