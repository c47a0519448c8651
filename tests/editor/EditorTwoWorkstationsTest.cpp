#include "MedicineFixture.h"
#include "OtherWorkstation.h"

#include <QPushButton>
#include <QToolButton>
#include <functional>
#include <memory>

// Two workstations on one alias: this program's editor and another workstation that saves
// while this one's boxes, or its question, show what was read before.

using Event = controls::RecordingDialogs::Event;
using engine::DataSetState;

namespace {

const QString kMedicines = QStringLiteral("lek_list.DB");
const QString kStock = QStringLiteral("sklad.db");

engine::Table& medicines() { return DataModule2->tabLekar; }

QString changedElsewhere(const QString& name3, const QString& price)
{
    return QStringLiteral("Лекарство Lek_id=76 изменили на другом рабочем месте. Ничего не записано.\n\n"
                          "Сейчас в таблице:\nНазвание1: Ципрофлоксацин\nНазвание2: Ciprofloxacinum\n"
                          "Название3: %1\nКатегория (Id): 2\nЦена: %2\n\n"
                          "Скопируйте запись в окна заново и решите, что записать.")
        .arg(name3, price);
}

class EditorTwoWorkstationsTest : public MedicineFixture {
protected:
    void SetUp() override
    {
        MedicineFixture::SetUp();
        other = std::make_unique<OtherWorkstation>(config(), password);
    }
    void TearDown() override
    {
        other.reset();
        MedicineFixture::TearDown();
    }

    // A field of a row as the other workstation reads it now; null when the row is gone.
    QVariant storedElsewhere(const QString& file, const QString& keyField, int key, const QString& field)
    {
        engine::Table& t = other->table(file);
        t.refresh();
        return t.locate(keyField, key) ? t.fieldByName(field).value() : QVariant();
    }
    double storedPrice() { return storedElsewhere(kMedicines, "Lek_id", 76, "Cena").toDouble(); }

    std::unique_ptr<OtherWorkstation> other;
};

// Both workstations copy medicine 76 into the boxes; the other one saves first. This one's
// replace writes nothing, keeps the boxes, and says what the medicine holds now; copied
// again, the user's replace saves.
TEST_F(EditorTwoWorkstationsTest, AReplaceFromBoxesCopiedBeforeAnotherWorkstationsSaveIsRefused)
{
    struct Case {
        const char* what;
        std::function<void(OtherWorkstation&)> elsewhere;
        QString message;
        double storedPriceAfter;  // 0: the medicine is gone
    };
    const Case cases[] = {
        {"the price, which this user changed too",
         [](OtherWorkstation& o) { o.change(kMedicines, "Lek_id", 76, "Cena", 95.0); },
         changedElsewhere("таблетки 500 мг №10", "95"), 95.0},
        {"a name this user left as copied",
         [](OtherWorkstation& o) { o.change(kMedicines, "Lek_id", 76, "Nazvan3", QStringLiteral("капсулы")); },
         changedElsewhere("капсулы", "19,95"), 19.95},
        {"deleted there", [](OtherWorkstation& o) { o.remove(kMedicines, "Lek_id", 76); },
         "Лекарство Lek_id=76 удалили на другом рабочем месте. Ничего не записано.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openUnlinkedEditor([&] {
            goToMedicine(76);
            Form7->btnEdit->click();
            Form7->edCena->setText("99");
            c.elsewhere(*other);
            seen.clear();
            Form7->btnPost->click();

            EXPECT_EQ(seen.events(), (std::vector<Event>{{Event::Message, controls::Application::instance().title(), c.message, {}}}))
                << seen.describe().toStdString();
            EXPECT_EQ(Form7->stBar->currentMessage(), "  Можно редактировать данные в окнах");
            EXPECT_EQ(Form7->edCena->text(), "99");
            EXPECT_EQ(Form7->edNazv3->text(), "таблетки 500 мг №10");
            EXPECT_EQ(medicines().state(), DataSetState::Browse);
            EXPECT_EQ(storedPrice(), c.storedPriceAfter);
            if (c.storedPriceAfter == 0)
                return;
            EXPECT_EQ(medicines().fieldByName("Cena").asFloat(), c.storedPriceAfter);  // the bound boxes show it

            Form7->btnEdit->click();  // copied again, the user decides
            Form7->edCena->setText("99");
            seen.clear();
            Form7->btnPost->click();
            EXPECT_EQ(seen.messages(), QStringList{}) << seen.describe().toStdString();
            EXPECT_EQ(Form7->stBar->currentMessage(), "  Записано...");
            EXPECT_EQ(storedPrice(), 99.0);
        });
    }
}

// A replace whose row is as the boxes found it saves as it always did: two beeps around the
// status, the cursor on the medicine. What counts is the row the boxes were copied from: the
// user may move away and back, and may replace again from the same boxes; boxes typed by hand
// (after «Очистить окна») replace the row as it stands.
TEST_F(EditorTwoWorkstationsTest, AReplaceOfAMedicineUnchangedSinceItWasCopiedSaves)
{
    struct Case {
        const char* what;
        std::function<void(OtherWorkstation&)> beforeTheClick;
    };
    const Case cases[] = {
        {"another medicine changed elsewhere",
         [](OtherWorkstation& o) { o.change(kMedicines, "Lek_id", 77, "Cena", 1.0); }},
        {"the cursor moved away and back", [](OtherWorkstation&) {
             Form7->sbNext->click();
             Form7->sbPrior->click();
         }},
        {"a second replace from the same boxes", [](OtherWorkstation&) {
             Form7->edCena->setText("50");
             Form7->btnPost->click();
             ASSERT_EQ(medicines().fieldByName("Cena").asFloat(), 50.0);
             Form7->edCena->setText("99");
         }},
        {"boxes typed by hand", [](OtherWorkstation& o) {
             Form7->btnClear->click();
             setBoxes({"76", "Ципрофлоксацин", "Ciprofloxacinum", "таблетки 500 мг №10", "2", "99"});
             o.change(kMedicines, "Lek_id", 76, "Cena", 95.0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openUnlinkedEditor([&] {
            goToMedicine(76);
            Form7->btnEdit->click();
            Form7->edCena->setText("99");
            c.beforeTheClick(*other);
            seen.clear();
            Form7->btnPost->click();

            EXPECT_EQ(seen.events(), (std::vector<Event>{{Event::Beep, {}, {}, {}}, {Event::Beep, {}, {}, {}}}))
                << seen.describe().toStdString();
            EXPECT_EQ(Form7->stBar->currentMessage(), "  Записано...");
            EXPECT_EQ(medicines().state(), DataSetState::Browse);
            EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger(), 76);
            EXPECT_EQ(storedPrice(), 99.0);
        });
    }
}

// The delete question shows the stock row's quantity. While it is on the screen the other
// workstation changes or deletes that row: nothing is deleted and the message says what the
// stock holds now; unchanged, both rows go as before.
TEST_F(EditorTwoWorkstationsTest, ADeleteGoesOnlyWithTheStockTheQuestionShowed)
{
    struct Case {
        const char* what;
        std::function<void(OtherWorkstation&)> whileAsking;
        QString message;  // empty: deleted
        QVariant stockAfter;
    };
    const Case cases[] = {
        {"nothing changed", [](OtherWorkstation&) {}, {}, QVariant()},
        {"the quantity changed there", [](OtherWorkstation& o) { o.change(kStock, "Lek_id", 76, "Ostatok", 500); },
         "Запись склада лекарства id= 76 изменили на другом рабочем месте, пока шёл вопрос: теперь в количестве 500. "
         "Ничего не удалено.",
         500},
        {"the supplier changed there",
         [](OtherWorkstation& o) { o.change(kStock, "Lek_id", 76, "Postavshik", QStringLiteral("ООО «Другой»")); },
         "Запись склада лекарства id= 76 изменили на другом рабочем месте, пока шёл вопрос: теперь в количестве 210. "
         "Ничего не удалено.",
         210},
        {"the stock row deleted there", [](OtherWorkstation& o) { o.remove(kStock, "Lek_id", 76); },
         "Запись склада лекарства id= 76 удалили на другом рабочем месте, пока шёл вопрос. Ничего не удалено.",
         QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        openUnlinkedEditor([&] {
            goToMedicine(76);
            const QString statusBefore = Form7->stBar->currentMessage();
            seen.scriptAnswer(true);
            seen.whileAsking = [&] { c.whileAsking(*other); };
            Form7->btnDel->click();
            seen.whileAsking = nullptr;

            EXPECT_EQ(seen.messages(), c.message.isEmpty() ? QStringList{} : QStringList{c.message})
                << seen.describe().toStdString();
            const bool deleted = c.message.isEmpty();
            EXPECT_EQ(storedElsewhere(kMedicines, "Lek_id", 76, "Lek_id").isNull(), deleted);
            EXPECT_EQ(storedElsewhere(kStock, "Lek_id", 76, "Ostatok"), c.stockAfter);
            EXPECT_EQ(medicines().fieldByName("Lek_id").asInteger() == 76, !deleted);
            EXPECT_EQ(Form7->stBar->currentMessage() == statusBefore, !deleted);
            EXPECT_FALSE(DataModule2->tabSklad.isActive());
        });
    }
}

// The medicines' first opening in a run, with the primary key selected and "kat" missing from
// the table, makes "kat"; another workstation has the table open, so that is refused. The
// editor says so once and opens as usual: no password is asked, its tables are open.
TEST_F(EditorTwoWorkstationsTest, TheFirstOpeningsIndexCheckRefusedElsewhereAsksNoPassword)
{
    aliasStore()->open("lek_list.DB", engine::TableStore::LockMode::Exclusive)->deleteIndex(QStringLiteral("kat"));
    // As the linking window leaves it when its first showing failed for want of "kat" (that
    // opening read the index list) and the user then pressed «Дезактивировать индекс kat».
    medicines().updateIndexDefs();
    medicines().setIndexName(QString());
    other->table(kMedicines);
    seen.clear();
    openEditor([&] {
        EXPECT_TRUE(medicines().isActive());
        EXPECT_TRUE(DataModule2->tabKategor.isActive());
        EXPECT_GT(medicines().recordCount(), 0);
        EXPECT_FALSE(medicines().isExclusive());
    });
    // The message with who holds the table as its second paragraph, and nothing more.
    const QString message = seen.messages().value(0);
    EXPECT_TRUE(message.startsWith(
        QStringLiteral("Ошибка при создании индекса kat -> Id_kategor\n\nТаблица lek_list.DB открыта на другом рабочем месте: ")))
        << message.toStdString();
    const std::vector<Event> expected{
        {Event::Modal, Form7->windowTitle(), {}, {}},
        {Event::Message, controls::Application::instance().title(), message, {}},
    };
    EXPECT_EQ(seen.events(), expected) << seen.describe().toStdString();
}

}  // namespace
