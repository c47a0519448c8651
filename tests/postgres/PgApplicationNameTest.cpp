#include "ServerFixture.h"

#include "engine/storage/postgres/PgApplicationName.h"

#include <ostream>

// Readable QString values in failure output.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

using engine::Workstation;

namespace {

class PgApplicationNames : public ServerFixture {};

// The name a connection carries, as the server keeps it (printable ASCII, 63 bytes), tells
// the workstation back, cut to whole characters (a Cyrillic character takes 6 bytes there), the
// host before the login.
TEST_F(PgApplicationNames, TheServerKeepsWhoTheWorkstationIs)
{
    const Workstation saved = engine::thisWorkstation();
    struct Case {
        Workstation named;
        Workstation told;
    };
    const Case cases[] = {
        {{"boris", "apteka-2"}, {"boris", "apteka-2"}},
        {{"Борис", "аптека"}, {"Борис", "апте"}},
        {{"anna", QString(80, u'h')}, {"anna", QString(51, u'h')}},
        {{QString(30, u'a'), QString(40, u'h')}, {QString(30, u'a'), QString(25, u'h')}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named.login.toStdString() + "@" + c.named.host.toStdString());
        engine::standInForWorkstation(c.named);
        const auto connection = engine::PgConnection::open(uri_);
        const QString kept =
            connection->exec("SELECT application_name FROM pg_stat_activity WHERE pid = pg_backend_pid()").text(0, 0);
        EXPECT_LE(kept.size(), 63);
        const std::optional<Workstation> told = engine::workstationOfApplicationName(kept);
        ASSERT_TRUE(told) << kept.toStdString();
        EXPECT_EQ(told->login, c.told.login);
        EXPECT_EQ(told->host, c.told.host);
    }
    engine::standInForWorkstation(saved);
}

// Any role may set any application name: what it tells is cleaned, and one that is not the
// program's tells nothing.
TEST(PgApplicationName, AnotherProgramsOrAHostileNameTellsNothingHarmful)
{
    EXPECT_FALSE(engine::workstationOfApplicationName("psql"));
    EXPECT_FALSE(engine::workstationOfApplicationName("lorvak"));
    const std::optional<Workstation> hostile = engine::workstationOfApplicationName("lorvak %1B%5B31m%0A@%E2%80%AEx%07");
    ASSERT_TRUE(hostile);
    EXPECT_EQ(hostile->login, "?[31m?");
    EXPECT_EQ(hostile->host, "?x?");
}

}  // namespace
