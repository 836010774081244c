#include "platform/DocumentGuard.h"
#include "platform/PrinterDevice.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace spoolar;

TEST(DocumentGuard, AbandonsTheDocumentUnlessItWasEnded)
{
    VirtualPrinter printer;
    // Left by an exception: aborted.
    EXPECT_THROW(
        {
            DocumentGuard document = DocumentGuard::begin(printer);
            printer.newPage();
            throw std::runtime_error("errore di stampa");
        },
        std::runtime_error);
    // Ended and dismissed: left alone.
    {
        DocumentGuard document = DocumentGuard::begin(printer);
        printer.endDoc();
        document.dismiss();
    }
    // Replaced by another guard: the first document is aborted at once, the second at the end.
    {
        DocumentGuard document = DocumentGuard::begin(printer);
        document = DocumentGuard();
        EXPECT_FALSE(document.active());
        document = DocumentGuard::begin(printer);
        EXPECT_TRUE(document.active());
    }
    const auto& docs = printer.documents();
    ASSERT_EQ(docs.size(), 4u);
    EXPECT_TRUE(docs[0].aborted);
    EXPECT_EQ(docs[0].pages.size(), 2u);
    EXPECT_TRUE(docs[1].finished);
    EXPECT_FALSE(docs[1].aborted);
    EXPECT_TRUE(docs[2].aborted);
    EXPECT_TRUE(docs[3].aborted);
    // Nothing stays open: a new document can begin.
    EXPECT_NO_THROW(printer.beginDoc());
}

TEST(DocumentGuard, ABeginThatFailsLeavesNothingToAbandon)
{
    VirtualPrinter printer;
    printer.beginDoc();
    // beginDoc twice is refused before anything is guarded: the open document stays open.
    EXPECT_THROW(DocumentGuard::begin(printer), std::logic_error);
    ASSERT_EQ(printer.documents().size(), 1u);
    EXPECT_FALSE(printer.documents()[0].aborted);
    EXPECT_NO_THROW(printer.endDoc());
}
