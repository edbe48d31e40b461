// The Wi-Fi supplicant of the simulated phone, started and stopped through
// "ctl.start"/"ctl.stop" of "wpa_supplicant". Starting sets
// init.svc.wpa_supplicant to "running" after a delay and serves a control
// socket: in /data/system/wpa_supplicant/<interface> when that folder exists,
// else the reserved socket "wpa_<interface>" (interface: wifi.interface, "sta").
// It answers PING, ATTACH, DETACH, REMOVE_NETWORK, SCAN (with a scan-results
// event to attached connections) and SCAN_RESULTS: a header line and then the
// lines of <root>/.sim/wifi_aps as they are ("bssid<TAB>freq<TAB>signal<TAB>
// flags<TAB>ssid", or anything else for malformed results). Commands may carry
// an "IFNAME=name " prefix.
// Knobs in phone.conf:
//   wifi.supplicant.start = running | stopped | never   what starting leads to
//   wifi.supplicant.start_ms = 300                       delay (program time)
//   wifi.supplicant.stop = stopped | never               what stopping leads to
//   wifi.supplicant.fail = SCAN,REMOVE_NETWORK           commands answered "FAIL"
//   wifi.supplicant.silent = SCAN_RESULTS                commands never answered
// Everything is logged to <root>/.sim/supplicant.log: "start", "listen PATH",
// "cmd TEXT", "event TEXT", "stop".
#pragma once

namespace host {

void SupplicantStart();
void SupplicantStop();

}  // namespace host
