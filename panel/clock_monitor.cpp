/*
 * Detects wall-clock steps between timer ticks and decides whether such a step locks the Internet
 * for the current group's rules.
 */
#include "panel/clock_monitor.h"

#include "common/db/admin_password.h"
#include "common/db/category.h"
#include "platform/text.h"

namespace zen::panel {

bool ClockMonitor::Tick(int64_t now) {
    // A previous_ of zero marks the first tick, which never counts; with a previous time of 1000,
    // a now of 1241 or 759 is a step, and 1240 is not.
    const bool stepped = previous_ != 0 && (now - previous_ > kAllowedStepSeconds ||
                                            previous_ - now > kAllowedStepSeconds);
    previous_ = now;
    return stepped;
}

bool ClockChangeLocks(const FastUsersRecord& groupRules, bool passwordSet) {
    if (groupRules.Disable != 0 || !passwordSet) {
        return false;
    }
    for (const Category category : {Category::Power, Category::Internet, Category::Program,
                                    Category::CDROM, Category::Removable}) {
        // RulesOf yields a member pointer into the record, and the first category whose mode is
        // nonzero decides.
        if (groupRules.*RulesOf(category).mode != 0) {
            return true;
        }
    }
    return false;
}

}  // namespace zen::panel
