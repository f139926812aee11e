// The box of a run that could not change the database names the folder it
// looked in when the database was not there, and only then.
#include "app/cannot_change_text.h"

#include <gtest/gtest.h>

#include "app/run_messages.h"

namespace {

using schema::AccessRefusal;

TEST(CannotChangeTextTest, ADatabaseNotFoundNamesTheFolderLookedIn) {
  EXPECT_EQ(app::CannotChangeText(AccessRefusal::kFileNotFound, u"D:\\受注\\データ"),
            u"このフォルダにTAVIServer.mdbが見つかりませんでした。\r\n"
            u"探したフォルダ：D:\\受注\\データ\r\n"
            u"TAVIServer.mdbと同じフォルダでプログラムを起動してください。");
  // No folder known: the table's text as it is.
  EXPECT_EQ(app::CannotChangeText(AccessRefusal::kFileNotFound, u""),
            app::MessageText(app::RunMessage::kDatabaseNotFound));
  for (AccessRefusal other :
       {AccessRefusal::kInUse, AccessRefusal::kWrongPassword, AccessRefusal::kNone}) {
    EXPECT_EQ(app::CannotChangeText(other, u"/home/shop"),
              app::MessageText(app::CannotChangeMessage(other)));
  }
}

}  // namespace
