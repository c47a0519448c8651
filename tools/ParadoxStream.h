#pragma once

#include <QByteArray>
#include <QIODevice>
#include <cstdio>

namespace tools {

// A read-only C stream over a device, for pxlib, which reads through FILE*. Its first bytes
// can be replaced (`header`) so that pxlib sees a changed header without the file being
// touched. The device must outlive the stream; closing the stream leaves the device open.
std::FILE* openParadoxStream(QIODevice& device, const QByteArray& header = {});

}  // namespace tools
