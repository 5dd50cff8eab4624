#pragma once

namespace platform::store {
class SqliteDatabase;
}

namespace sayl {

// Makes the history's table in a new store, or checks that a store already holds it in the
// shape this version reads. Throws platform::store::StoreError(open) when it does not.
void prepareHistorySchema(platform::store::SqliteDatabase& database);

}  // namespace sayl
