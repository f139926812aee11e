/*
 * Builds one DDL statement from its texts on a connection that lives only for this call, so a name
 * that needs brackets must arrive with them.
 */
#include "schema/alter_column.h"

#include <memory>

namespace schema {

void AlterColumn(AccessContext& access, const std::u16string& database_file,
                 const std::u16string& table, const std::u16string& column,
                 const std::u16string& type_text) {
  std::unique_ptr<Connection> connection =
      OpenConnection(access, access.PasswordForm(database_file));
  connection->Execute(u"ALTER TABLE " + table + u" ALTER COLUMN " + column + u" " + type_text);
  connection->Close();
}

}  // namespace schema
