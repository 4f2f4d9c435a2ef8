// Families this server does not serve yet.
#include "connection/handlers.h"
#include "connection/protocol.h"

namespace connhub {

namespace {

int not_served(int16_t family) {
    err_add_error(QMTSVR_MSGKND, static_cast<int>(family));
    return 0;
}

}  // namespace

int deencaps_set(thread_data*, cvm_message*, cvm_message*) {
    return not_served(kFamilySet);
}

}  // namespace connhub
