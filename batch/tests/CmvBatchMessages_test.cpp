/*
 * Checks how the batch program decides whether a loaded message table can stay in force. Each test
 * fills the process-wide message server in its own way, asks CmvBatchHasAllMessages or
 * CmvBatchValidateMessages for a verdict, then reads texts back by id. A table with every required
 * id is kept, changed texts included; one lacking any is replaced by the English table, and a
 * prompt says so. Where both functions are called, the query comes first, because validation may
 * rewrite the table it judges.
 */
#include "batch/CmvBatchMessages.h"

#include <gtest/gtest.h>

#include <string>

#include "core/CmvDefaultMessages.h"
#include "core/CqdMessagePromptNotifier.h"
#include "core/CqdMessageServer.h"
#include "core/CqdSubscriber.h"

namespace {

class PromptRecorder : public CqdSubscriber {
public:
    // OnNotify casts without checking the type, so it relies on this being the only subscription.
    PromptRecorder() { SubscribeType(CqdMessagePromptNotifier::TypeId); }
    void OnNotify(CqdNotifier& notifier) override {
        texts.push_back(static_cast<CqdMessagePromptNotifier&>(notifier).GetText().GetMultiByte());
    }
    std::vector<std::string> texts;
};

std::string Text(int id) { return CqdMessageServer::GetInstance().GetMessage(id).GetMultiByte(); }

// The server outlives each test, so it is emptied on both sides and no text leaks into the next
// one. The recorder is a new object per test, so its count starts at zero.
class BatchMessages : public ::testing::Test {
protected:
    void SetUp() override { CqdMessageServer::GetInstance().Clear(); }
    void TearDown() override { CqdMessageServer::GetInstance().Clear(); }
    PromptRecorder prompts;
};

// The 197 ids a translation must define, in table order: the batch ids 1 to 39, then every shared
// range whole. The texts added later come with them but are optional: the batch program's own
// (40 to 45), and those the shared blocks gained.
TEST_F(BatchMessages, TableHoldsTheRequiredIdsAndTheAddedTextsAsOptional) {
    std::vector<int> required, optional;
    // The conditional picks one of the two vectors by reference, so table order survives in both
    // and the comparisons below also check it.
    for (const CqdMessageTableEntry& entry : CmvBatchMessages())
        (entry.optional ? optional : required).push_back(entry.id);
    std::vector<int> expected;
    for (int id = 1; id <= 39; ++id) expected.push_back(id);
    // Both ends are inclusive: 39 + 13 + 20 + 58 + 24 + 33 + 10 = 197. The spelled-out pair gives
    // the list its element type.
    for (const auto& [first, last] : {std::pair{1000000, 1000012},
                                      {4000000, 4000019},
                                      {5000000, 5000057},
                                      {6000000, 6000023},
                                      {9000000, 9000032},
                                      {14000006, 14000015}})
        for (int id = first; id <= last; ++id) expected.push_back(id);
    EXPECT_EQ(required, expected);
    EXPECT_EQ(required.size(), 197u);

    std::vector<int> added{40, 41, 42, 43, 44, 45, 1000013, 1000014};
    for (int id = 4000020; id <= 4000024; ++id) added.push_back(id);
    for (int id = 5000058; id <= 5000085; ++id) added.push_back(id);
    for (int id = 6000024; id <= 6000028; ++id) added.push_back(id);
    EXPECT_EQ(optional, added);
}

// A translation of exactly the required ids stays in force; the added texts are then English.
TEST_F(BatchMessages, TableOfTheRequiredIdsAloneStays) {
    for (const CqdMessageTableEntry& entry : CmvBatchMessages())
        if (!entry.optional) CqdMessageServer::GetInstance().SetMessage(entry.id, CqdString(entry.text));
    CqdMessageServer::GetInstance().SetMessage(28, CqdString("fertig!"));
    EXPECT_TRUE(CmvBatchHasAllMessages());
    EXPECT_TRUE(CmvBatchValidateMessages());
    EXPECT_EQ(Text(28), "fertig!");
    EXPECT_EQ(Text(40), "The project must have exactly one selected stitch");
    EXPECT_EQ(Text(1000013), "%s could not be saved: %s");
    EXPECT_TRUE(prompts.texts.empty());
}

TEST_F(BatchMessages, NoFileRegistersEnglishAndSaysSo) {
    EXPECT_FALSE(CmvBatchValidateMessages());
    EXPECT_EQ(Text(25), "Wrong number of parameters");
    // The 49 spaces put the second line under the description column of the usage text.
    EXPECT_EQ(Text(5),
              "select the type of files\n" + std::string(49, ' ') + "(not valid for quicktime and showckwave)");
    EXPECT_EQ(Text(1000004), "%s must be an integer between %d and %d.");
    EXPECT_EQ(prompts.texts,
              std::vector<std::string>{"Invalid message file. The application will revert to default language settings "
                                       "(English)."});
}

TEST_F(BatchMessages, CompleteTableWithChangedTextsStays) {
    CmvBatchRegisterDefaultMessages();
    CqdMessageServer::GetInstance().SetMessage(28, CqdString("fertig!"));
    EXPECT_TRUE(CmvBatchHasAllMessages());
    EXPECT_TRUE(CmvBatchValidateMessages());
    EXPECT_EQ(Text(28), "fertig!");
    EXPECT_TRUE(prompts.texts.empty());
}

TEST_F(BatchMessages, TableLackingOneUnprintedIdIsReplacedWhole) {
    for (const CqdMessageTableEntry& entry : CmvBatchMessages())
        if (entry.id != 39) CqdMessageServer::GetInstance().SetMessage(entry.id, CqdString(entry.text));
    // The changed text is the probe: reading "done!" afterwards shows that present ids were
    // overwritten too, not just the gap at 39 filled.
    CqdMessageServer::GetInstance().SetMessage(28, CqdString("fertig!"));
    EXPECT_FALSE(CmvBatchHasAllMessages());
    EXPECT_FALSE(CmvBatchValidateMessages());
    EXPECT_EQ(Text(28), "done!");
    EXPECT_EQ(Text(39), "Render timer = %g seconds");
    EXPECT_EQ(prompts.texts.size(), 1u);
}

TEST_F(BatchMessages, InteractiveProgramsTableIsNotABatchTable) {
    CmvRegisterDefaultMessages();
    EXPECT_FALSE(CmvBatchHasAllMessages());
    EXPECT_FALSE(CmvBatchValidateMessages());
    // Its texts for the batch program's ids are replaced, and its own ids are gone.
    EXPECT_EQ(Text(1), "Type mvBatch --help to get help on the various options");
    EXPECT_EQ(Text(20000), "");
}

}  // namespace
