#include "CheckedIncrements.h"
#include "EngineFixture.h"
#include "OtherCopy.h"

#include <QFile>
#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace enginetest;

// Two components, of one program or of two running copies, edit the same row. Post writes
// only the fields its edit changed, so changes of other fields survive; a field this edit
// changed that someone else changed since the edit read the row, or the row deleted
// meanwhile, refuses the Post with "Record was changed by another user" and keeps the edit
// pending; Cancel then shows the row as stored.

namespace {

constexpr const char* kChanged = "tabKategor: Record was changed by another user";

class TableConcurrentEdit : public EngineFixture {
protected:
    void SetUp() override
    {
        createCategories({{1, QStringLiteral("Витамины")}, {5, QStringLiteral("Старое")}, {7, QStringLiteral("Мази")}});
        createMedicines();
        mine = &categories();
        mine->open();
        ASSERT_TRUE(mine->locate(QStringLiteral("Id_kategor"), 5));
    }

    QString storedName(int id) const
    {
        for (const QVariantList& row : storedRows(QStringLiteral("kategorii.db"))) {
            if (row[0].toInt() == id)
                return row[1].toString();
        }
        return QStringLiteral("<no row>");
    }

    QString kategor() { return mine->fieldByName(QStringLiteral("Kategor")).asString(); }
    void writeKategor(const QString& text) { mine->fieldByName(QStringLiteral("Kategor")).setAsString(text); }

    // This component's Post is refused, its edit stays as it was, and Cancel shows `stored`.
    void expectRefusedThenCancelShows(const QString& mineText, const QString& stored)
    {
        EXPECT_EQ(errorOf([&] { mine->post(); }), QString::fromLatin1(kChanged));
        EXPECT_EQ(mine->state(), DataSetState::Edit);
        EXPECT_TRUE(mine->isModified());
        EXPECT_EQ(kategor(), mineText);
        EXPECT_EQ(storedName(5), stored);
        // Moves that end the edit save it, so they are refused the same way.
        EXPECT_EQ(errorOf([&] { mine->next(); }), QString::fromLatin1(kChanged));
        EXPECT_EQ(mine->state(), DataSetState::Edit);
        mine->cancel();
        EXPECT_EQ(mine->state(), DataSetState::Browse);
        EXPECT_EQ(kategor(), stored);
        EXPECT_EQ(mine->valueAt(mine->currentPosition(), 1).toString(), stored);
    }

    Table* mine = nullptr;
};

// --- Two components of one program ------------------------------------------------------

TEST_F(TableConcurrentEdit, AFieldChangedByAnotherComponentSinceTheEditBeganRefusesThePost)
{
    Table& other = table(QStringLiteral("tabKategor2"), QStringLiteral("kategorii.db"));
    other.open();
    ASSERT_TRUE(other.locate(QStringLiteral("Id_kategor"), 5));

    mine->edit();
    writeKategor(QStringLiteral("Моё"));
    other.edit();
    other.fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Чужое"));
    other.post();

    expectRefusedThenCancelShows(QStringLiteral("Моё"), QStringLiteral("Чужое"));

    // A fresh edit starts from the stored row and saves.
    mine->edit();
    writeKategor(QStringLiteral("Моё"));
    mine->post();
    EXPECT_EQ(storedName(5), QStringLiteral("Моё"));
}

TEST_F(TableConcurrentEdit, AnotherComponentsChangeBeforeTheEditBeganDoesNotRefuseIt)
{
    Table& other = table(QStringLiteral("tabKategor2"), QStringLiteral("kategorii.db"));
    other.open();
    ASSERT_TRUE(other.locate(QStringLiteral("Id_kategor"), 5));
    EXPECT_EQ(kategor(), QStringLiteral("Старое"));  // read before the other change
    other.edit();
    other.fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Чужое"));
    other.post();

    mine->edit();  // reads the row afresh
    EXPECT_EQ(kategor(), QStringLiteral("Чужое"));
    writeKategor(QStringLiteral("Моё"));
    mine->post();
    EXPECT_EQ(storedName(5), QStringLiteral("Моё"));
}

TEST_F(TableConcurrentEdit, ChangesOfOtherFieldsSurviveAndDoNotRefuseThePost)
{
    Table& medicine = medicines();
    Table& other = table(QStringLiteral("tabLekar2"), QStringLiteral("lek_list.DB"));
    medicine.open();
    other.open();
    medicine.edit();
    medicine.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Аскорбиновая кислота"));
    other.edit();
    other.fieldByName(QStringLiteral("Cena")).setAsFloat(9.0);
    other.post();
    medicine.post();

    const QVariantList row = storedRows(QStringLiteral("lek_list.DB"))[1];  // Lek_id 10
    EXPECT_EQ(row[2].toString(), QStringLiteral("Аскорбиновая кислота"));
    EXPECT_EQ(row[3].toDouble(), 9.0);
}

TEST_F(TableConcurrentEdit, ARowDeletedMeanwhileRefusesThePostAndCancelLeavesIt)
{
    Table& other = table(QStringLiteral("tabKategor2"), QStringLiteral("kategorii.db"));
    other.open();
    ASSERT_TRUE(other.locate(QStringLiteral("Id_kategor"), 5));
    mine->edit();
    writeKategor(QStringLiteral("Моё"));
    other.deleteRecord();

    EXPECT_EQ(errorOf([&] { mine->post(); }), QString::fromLatin1(kChanged));
    EXPECT_EQ(mine->state(), DataSetState::Edit);
    EXPECT_EQ(kategor(), QStringLiteral("Моё"));
    EXPECT_EQ(storedName(5), QStringLiteral("<no row>"));
    EXPECT_EQ(storedRows(QStringLiteral("kategorii.db")).size(), 2u);

    mine->cancel();
    EXPECT_EQ(mine->state(), DataSetState::Browse);
    EXPECT_EQ(column(*mine, 0), (std::vector<int>{1, 7}));
    EXPECT_EQ(currentInt(*mine, "Id_kategor"), 7);  // the following row
}

// A new row was read by nobody: another component's save meanwhile never refuses it.
TEST_F(TableConcurrentEdit, AnInsertionIsNotRefusedByAnotherComponentsSave)
{
    Table& other = table(QStringLiteral("tabKategor2"), QStringLiteral("kategorii.db"));
    other.open();
    mine->insert();
    mine->fieldByName(QStringLiteral("Id_kategor")).setAsInteger(8);
    writeKategor(QStringLiteral("Новая"));
    other.edit();
    other.fieldByName(QStringLiteral("Kategor")).setAsString(QStringLiteral("Чужое"));
    other.post();
    mine->post();  // a new row conflicts with nobody
    EXPECT_EQ(storedName(8), QStringLiteral("Новая"));
}

// --- Two running copies -------------------------------------------------------------------

// Copy 1 (the helper) saves category 5's name while this copy's older edit of the same
// field is pending: this copy's Post is refused instead of overwriting Copy 1's change, also
// when that change cleared the field (empty text stores null).
TEST_F(TableConcurrentEdit, AnotherCopysSaveRefusesThisCopysOlderEdit)
{
    OtherCopy copy1;
    ASSERT_EQ(copy1(QStringLiteral("open %1 kategorii.db tabKategor").arg(aliasLocation())), QStringLiteral("ok"));
    ASSERT_EQ(copy1(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
    struct Case {
        const char* what;
        QString copy1Text;
    };
    const Case cases[] = {{"another text", QStringLiteral("Copy1")}, {"cleared to null", QString()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mine->edit();
        writeKategor(QStringLiteral("Copy2"));
        EXPECT_EQ(copy1(QStringLiteral("edit")), QStringLiteral("ok"));
        EXPECT_EQ(copy1(QStringLiteral("settext Kategor ") + c.copy1Text), QStringLiteral("ok"));
        EXPECT_EQ(copy1(QStringLiteral("post")), QStringLiteral("ok"));
        if (c.copy1Text.isEmpty()) {
            EXPECT_TRUE(storedRows(QStringLiteral("kategorii.db"))[1][1].isNull());
        }

        expectRefusedThenCancelShows(QStringLiteral("Copy2"), c.copy1Text);
    }
}

// The same the other way round: this copy saves first, the other copy's older edit is refused.
TEST_F(TableConcurrentEdit, ThisCopysSaveRefusesTheOtherCopysOlderEdit)
{
    OtherCopy copy2;
    ASSERT_EQ(copy2(QStringLiteral("open %1 kategorii.db tabKategor").arg(aliasLocation())), QStringLiteral("ok"));
    ASSERT_EQ(copy2(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
    EXPECT_EQ(copy2(QStringLiteral("edit")), QStringLiteral("ok"));
    EXPECT_EQ(copy2(QStringLiteral("settext Kategor Copy2")), QStringLiteral("ok"));

    mine->edit();
    writeKategor(QStringLiteral("Copy1"));
    mine->post();

    EXPECT_EQ(copy2(QStringLiteral("post")), QStringLiteral("error ") + QString::fromLatin1(kChanged));
    EXPECT_EQ(copy2(QStringLiteral("get Kategor")), QStringLiteral("ok Copy2"));  // still pending
    EXPECT_EQ(storedName(5), QStringLiteral("Copy1"));
    EXPECT_EQ(copy2(QStringLiteral("cancel")), QStringLiteral("ok"));
    EXPECT_EQ(copy2(QStringLiteral("get Kategor")), QStringLiteral("ok Copy1"));
}

TEST_F(TableConcurrentEdit, TwoCopiesChangingDifferentFieldsKeepBothChanges)
{
    OtherCopy other;
    ASSERT_EQ(other(QStringLiteral("open %1 lek_list.DB tabLekar").arg(aliasLocation())), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("locate Lek_id 20")), QStringLiteral("ok true"));
    Table& medicine = medicines();
    medicine.open();
    ASSERT_TRUE(medicine.locate(QStringLiteral("Lek_id"), 20));

    medicine.edit();
    medicine.fieldByName(QStringLiteral("Nazvan1")).setAsString(QStringLiteral("Амоксиклав"));
    EXPECT_EQ(other(QStringLiteral("edit")), QStringLiteral("ok"));
    EXPECT_EQ(other(QStringLiteral("setint Id_kategor 3")), QStringLiteral("ok"));
    EXPECT_EQ(other(QStringLiteral("post")), QStringLiteral("ok"));
    medicine.post();

    const QVariantList row = storedRows(QStringLiteral("lek_list.DB"))[2];  // Lek_id 20
    EXPECT_EQ(row[1].toInt(), 3);
    EXPECT_EQ(row[2].toString(), QStringLiteral("Амоксиклав"));
}

// Both copies add 1 to the same price over and over at the same time: each save checks the
// row as read and writes it in one transaction, so no save is lost to the other's; the
// stored price went up by exactly the saves both copies were told went through.
TEST_F(TableConcurrentEdit, TwoCopiesRacingToChangeOneRowLoseNoSavedChange)
{
    constexpr int kTimes = 200;
    OtherCopy other;
    ASSERT_EQ(other(QStringLiteral("open %1 lek_list.DB tabLekar").arg(aliasLocation())), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("locate Lek_id 20")), QStringLiteral("ok true"));
    Table& medicine = medicines();
    medicine.open();
    ASSERT_TRUE(medicine.locate(QStringLiteral("Lek_id"), 20));
    const double before = storedRows(QStringLiteral("lek_list.DB"))[2][3].toDouble();  // Lek_id 20

    other.send(QStringLiteral("increment Cena %1").arg(kTimes));
    const int savedHere = incrementTimes(medicine, QStringLiteral("Cena"), kTimes);
    const QString reply = other.reply();
    ASSERT_TRUE(reply.startsWith(QStringLiteral("ok "))) << reply.toStdString();
    const int savedThere = reply.mid(3).toInt();

    EXPECT_GT(savedHere, 0);
    EXPECT_GT(savedThere, 0);
    EXPECT_EQ(storedRows(QStringLiteral("lek_list.DB"))[2][3].toDouble(), before + savedHere + savedThere)
        << savedHere << " saved here, " << savedThere << " there";
}

TEST_F(TableConcurrentEdit, ARowTheOtherCopyDeletedRefusesThePost)
{
    OtherCopy other;
    ASSERT_EQ(other(QStringLiteral("open %1 kategorii.db tabKategor").arg(aliasLocation())), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
    mine->edit();
    writeKategor(QStringLiteral("Моё"));
    EXPECT_EQ(other(QStringLiteral("delete")), QStringLiteral("ok"));

    EXPECT_EQ(errorOf([&] { mine->post(); }), QString::fromLatin1(kChanged));
    EXPECT_EQ(mine->state(), DataSetState::Edit);
    mine->cancel();
    EXPECT_EQ(column(*mine, 0), (std::vector<int>{1, 7}));
}

// --- What a window showed ------------------------------------------------------------------

// A window read category 5 ("Старое") and shows it; the other copy then saves another name;
// only after that does this window's edit begin. Told what the window showed, Post refuses to
// overwrite the change the user never saw; with the row unchanged it saves.
TEST_F(TableConcurrentEdit, AnEditSavesOnlyWhileTheRowStillHoldsWhatTheWindowShowed)
{
    OtherCopy other;
    ASSERT_EQ(other(QStringLiteral("open %1 kategorii.db tabKategor").arg(aliasLocation())), QStringLiteral("ok"));
    ASSERT_EQ(other(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
    struct Case {
        const char* what;
        const char* othersName;  // nullptr: the other copy saves nothing
        const char* stored;
    };
    const Case cases[] = {
        {"the other copy saved in between", "Чужое", "Чужое"},
        {"nobody changed it", nullptr, "Моё"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList shown = mine->recordValues();
        if (c.othersName) {
            EXPECT_EQ(other(QStringLiteral("edit")), QStringLiteral("ok"));
            EXPECT_EQ(other(QStringLiteral("settext Kategor ") + QString::fromUtf8(c.othersName)), QStringLiteral("ok"));
            EXPECT_EQ(other(QStringLiteral("post")), QStringLiteral("ok"));
        }
        mine->edit();
        mine->setSeenValues({{1, shown[1]}});
        writeKategor(QStringLiteral("Моё"));
        if (c.othersName) {
            EXPECT_EQ(errorOf([&] { mine->post(); }), QString::fromLatin1(kChanged));
            EXPECT_EQ(mine->state(), DataSetState::Edit);
            mine->cancel();
        } else {
            mine->post();
        }
        EXPECT_EQ(storedName(5), QString::fromUtf8(c.stored));
        EXPECT_EQ(kategor(), QString::fromUtf8(c.stored));
        // Back to the start for the next case.
        mine->edit();
        writeKategor(QStringLiteral("Старое"));
        mine->post();
    }
    // A new row has nothing anyone could have changed; browse mode has no edit to tell.
    mine->insert();
    mine->setSeenValues({{1, QStringLiteral("что угодно")}});
    mine->cancel();
    EXPECT_EQ(errorOf([&] { mine->setSeenValues({{1, QVariant()}}); }),
              QStringLiteral("tabKategor: Dataset not in edit or insert mode"));
}

// A delete after a question that showed the row goes only while the row is still as shown;
// otherwise nothing is deleted and the row shows as stored now (or its neighbour when the
// other copy deleted it).
TEST_F(TableConcurrentEdit, ADeleteAsShownGoesOnlyWhileTheRowStillHoldsWhatWasShown)
{
    struct Case {
        const char* what;
        const char* othersCommand;  // nullptr: the other copy does nothing
        std::vector<int> idsAfter;
        int currentAfter;
        const char* currentName;
    };
    const Case cases[] = {
        {"unchanged", nullptr, {1, 7}, 7, "Мази"},
        {"renamed by the other copy", "settext Kategor Чужое", {1, 5, 7}, 5, "Чужое"},
        {"deleted by the other copy", "delete", {1, 7}, 7, "Мази"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (!mine->locate(QStringLiteral("Id_kategor"), 5))
            mine->insertRecord({5, QStringLiteral("Старое")});
        const QVariantList shown = mine->recordValues();
        {
            OtherCopy other;
            ASSERT_EQ(other(QStringLiteral("open %1 kategorii.db tabKategor").arg(aliasLocation())), QStringLiteral("ok"));
            ASSERT_EQ(other(QStringLiteral("locate Id_kategor 5")), QStringLiteral("ok true"));
            const QString command = c.othersCommand ? QString::fromUtf8(c.othersCommand) : QString();
            if (command.startsWith(QStringLiteral("settext"))) {
                EXPECT_EQ(other(QStringLiteral("edit")), QStringLiteral("ok"));
                EXPECT_EQ(other(command), QStringLiteral("ok"));
                EXPECT_EQ(other(QStringLiteral("post")), QStringLiteral("ok"));
            } else if (!command.isEmpty()) {
                EXPECT_EQ(other(command), QStringLiteral("ok"));
            }
        }
        const QString error = errorOf([&] { mine->deleteRecordAsSeen(shown); });
        EXPECT_EQ(error, QString::fromLatin1(c.othersCommand ? kChanged : "<no EngineError>"));
        EXPECT_EQ(mine->state(), DataSetState::Browse);
        EXPECT_EQ(column(*mine, 0), c.idsAfter);
        EXPECT_EQ(currentInt(*mine, "Id_kategor"), c.currentAfter);
        EXPECT_EQ(kategor(), QString::fromUtf8(c.currentName));
        std::vector<int> stored;
        for (const QVariantList& row : storedRows(QStringLiteral("kategorii.db")))
            stored.push_back(row[0].toInt());
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.idsAfter);
    }
}

}  // namespace
