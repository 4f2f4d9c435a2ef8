// The console against the road's controller: the console's own connection
// and an API session, both as the road's user.
#pragma once

#include <gtest/gtest.h>

#include "controller_road.h"
#include "hub_test.h"
#include "jobctl.h"
#include "local_connection.h"
#include "shell/communication.h"

namespace consoletest {

// Points `main` at the road's connection server as the road's user.
inline void AimAtRoad(CCommunication& main, const hubtest::ControllerRoad& road) {
    AimAtLocalServer(main, road.user.name().c_str(), hubtest::TestUser::kPassword,
                     road.server->port());
}

// Opens `api`, an API session to the road's connection server as the
// road's user.
inline void ConnectApi(const hubtest::ControllerRoad& road, session_handle* api) {
    qmt_set_port(road.server->port());
    qmt_set_use_ssl(1);
    ASSERT_EQ(qmt_connect("127.0.0.1", road.user.name().c_str(), hubtest::TestUser::kPassword, "",
                          "", api),
              QMT_API_SUCCESS);
}

// Ends the API session and the console's connection, then the road's
// controller, and puts the API's defaults back.
inline void EndRoad(hubtest::ControllerRoad& road, CCommunication& main, session_handle api) {
    if (api != nullptr) qmt_disconnect(api);
    main.Disconnect();
    road.stop_controller();
    qmt_set_port(0);
    qmt_set_use_ssl(0);
}

}  // namespace consoletest
