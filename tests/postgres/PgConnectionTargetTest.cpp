#include "ServerFixture.h"

#include "engine/storage/postgres/PgConnection.h"
#include "engine/storage/postgres/PgError.h"

#include <gtest/gtest.h>

#include <QUrl>

using engine::PgConnection;
using engine::PgError;

namespace {

// Nothing listens on port 1 of the loopback: every connection is refused at once.
struct FailedConnection {
    const char* uri;
    const char* password;  // must appear nowhere in the error, in any spelling
    const char* shown;     // what the error names instead (empty: only that the URI is wrong)
};

const FailedConnection kFailures[] = {
    {"postgresql://alice:Zx9-secret@127.0.0.1:1/apteka", "Zx9-secret", "alice@127.0.0.1:1/apteka"},
    {"postgres://alice:Zx9%2Fsecret@127.0.0.1:1/apteka", "Zx9/secret", "alice@127.0.0.1:1/apteka"},
    {"postgresql://alice@127.0.0.1:1/apteka?password=Zx9-secret", "Zx9-secret", "alice@127.0.0.1:1/apteka"},
    {"host=127.0.0.1 port=1 user=alice password=Zx9-secret dbname=apteka", "Zx9-secret", "alice@127.0.0.1:1/apteka"},
    {"host=127.0.0.1 port=1 password='Zx9 secret' dbname=apteka", "Zx9 secret", "127.0.0.1:1/apteka"},
    // libpq's own complaints about these quote the URI, password and all
    {"postgresql://alice:Zx9-secret@[127.0.0.1:1/apteka", "Zx9-secret", ""},
    {"postgresql://alice:Zx9-secret%zz@127.0.0.1:1/apteka", "Zx9-secret", ""},
    {"postgresql://alice:Zx9-secret@127.0.0.1:1/apteka?bogus=1", "Zx9-secret", ""},
    {"host=127.0.0.1 password='Zx9-secret", "Zx9-secret", ""},
};

}  // namespace

TEST(PgConnectionTarget, aFailedConnectionNamesTheServerButNeverThePassword)
{
    for (const FailedConnection& c : kFailures) {
        SCOPED_TRACE(c.uri);
        try {
            PgConnection::open(QString::fromUtf8(c.uri));
            FAIL() << "connected";
        } catch (const PgError& error) {
            const QString text = error.message();
            const QString password = QString::fromUtf8(c.password);
            EXPECT_FALSE(text.contains(password)) << error.what();
            EXPECT_FALSE(text.contains(QString::fromUtf8(QUrl::toPercentEncoding(password)))) << error.what();
            EXPECT_FALSE(text.contains(QLatin1String("secret"))) << error.what();
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.shown))) << error.what();
            EXPECT_FALSE(error.isConnectionLost());
        }
    }
}

using PgServerLogin = ServerFixture;

// The server's refusal of a wrong password names the user, never the password.
TEST_F(PgServerLogin, aRefusedPasswordStaysOutOfTheError)
{
    QUrl url(uri_);
    if (url.host() != QLatin1String("localhost") && url.host() != QLatin1String("127.0.0.1"))
        GTEST_SKIP() << "the server is not the throwaway cluster";
    url.setPassword(QStringLiteral("Zx9-wrong"));
    try {
        PgConnection::open(url.toString());
        FAIL() << "the server took a wrong password";
    } catch (const PgError& error) {
        EXPECT_FALSE(error.message().contains(QLatin1String("Zx9-wrong"))) << error.what();
        EXPECT_TRUE(error.message().contains(QLatin1String("password authentication failed"))) << error.what();
    }
}
