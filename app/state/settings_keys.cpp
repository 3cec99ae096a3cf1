/*
 * Drops settings keys stored empty; the "x" fallback makes a read without a value count as not
 * empty.
 */
#include "app/state/settings_keys.h"

#include "platform/services/services.h"

void run_key_housekeeping(snowy::Services& services) {
  for (const char* key : {kUploadStateKey, kPictureNameKey}) {
    if (services.settings->has(key) && services.settings->get(key).value_or("x").empty()) {
      services.log->error("遇到程序BUG，将初始化");
      services.settings->remove(key);
    }
  }
}
