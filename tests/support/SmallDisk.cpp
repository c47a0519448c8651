/*
 * Mounts a size-limited tmpfs so that tests can meet a full or read-only disk without touching the
 * real one. The constructor mounts it and the destructor detaches it. fill() and makeRoom() share
 * one filler file, so they can alternate.
 */
#include "SmallDisk.h"

#include <QDir>
#include <QFile>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

namespace {

QString fillerOf(const QString& folder) { return folder + QStringLiteral("/filler"); }

}  // namespace

SmallDisk::SmallDisk(const QString& folder, const char* size) : folder_(folder)
{
    QDir().mkpath(folder);
    const QByteArray options = QByteArray("size=") + size + ",mode=0700";
    // When this is false the folder is an ordinary one on the host's disk, so check mounted()
    // before fill().
    mounted_ = ::geteuid() == 0 &&
               ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                       options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // Detaching works even while files on the disk are still open.
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void SmallDisk::fill()
{
    const int filler = ::open(QFile::encodeName(fillerOf(folder_)).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    ASSERT_GE(filler, 0);
    const QByteArray block(4096, 'x');
    while (::write(filler, block.constData(), size_t(block.size())) > 0) {
    }
    // The last few bytes too, so that no page is left for anyone.
    while (::write(filler, "x", 1) > 0) {
    }
    ::close(filler);
}

void SmallDisk::makeRoom()
{
    QFile::remove(fillerOf(folder_));
}

void SmallDisk::makeReadOnly()
{
    // The kernel refuses this while a file on the disk is open for writing.
    ASSERT_EQ(::mount(nullptr, QFile::encodeName(folder_).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
}

}  // namespace testsupport
