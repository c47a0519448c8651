#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>

namespace toolstest {

struct ToolRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// A built tool, found in LORVAK_TEST_TOOLS when set, else where the build put it.
inline QString toolPath(const QString& name, const char* builtPath) {
    const QString tools = qEnvironmentVariable("LORVAK_TEST_TOOLS");
    return tools.isEmpty() ? QString::fromUtf8(builtPath) : tools + u'/' + name;
}

// Runs a built tool to its end, in the given environment.
inline ToolRun runTool(const QString& name, const char* builtPath, const QStringList& args,
                       const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(toolPath(name, builtPath), args);
    EXPECT_TRUE(process.waitForFinished(120000)) << process.errorString().toStdString();
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
}

}  // namespace toolstest
