/*
 * Supplies one known position and carries GPS blocks between their struct form and record bytes,
 * using the rule code's own pack and unpack functions.
 */
#include "support/src/gps_fixtures.h"

#include "support/src/values.h"

namespace meridel_test {

ipRulesNs::GpsRecordExtended TokyoPosition() {
    ipRulesNs::GpsRecordExtended b;
    b.latitudeRef = 'N';
    // Seconds are stored in thousandths to keep the fraction exact: 30960/1000 is 30.96.
    b.latitude = {R(35, 1), R(39, 1), R(30960, 1000)};
    b.longitudeRef = 'E';
    b.longitude = {R(139, 1), R(44, 1), R(43440, 1000)};
    b.altitude = R(40, 1);
    b.altitudeRef = 0;
    return b;
}

ipRulesNs::GpsRecordExtended GpsBlockOf(const RecordRef& record) {
    const auto& bytes = record->Bytes();
    return ipRulesNs::UnpackGpsBlock(bytes.data(), bytes.size(), 199);
}

RecordRef GpsBlockRecord(const ipRulesNs::GpsRecordExtended& block, std::size_t blockSize) {
    return RecordHolding(ipRulesNs::PackGpsBlock(block, blockSize));
}

}  // namespace meridel_test
