// The journal's message ids of Velmora's own entries, and of the systemd
// entries velmora-check reads beside them. An id names a kind of entry for
// good: the catalog (dist/linux/velmora.catalog) and every filter a user
// wrote rely on it, so these never change.
#ifndef VELMORA_PLATFORM_MESSAGE_IDS_H_
#define VELMORA_PLATFORM_MESSAGE_IDS_H_

namespace velmora::message_ids {

// One run of velmora: what it did and why.
inline constexpr char kRun[] = "34550fb0f5404beeb8596f566f3d9d74";
// One verdict of velmora-idle, the service's idle gate.
inline constexpr char kGate[] = "0d953c758e2d4642bddbbc52ef02b9dc";

// systemd's own (sd-messages.h): systemd-sleep entering and leaving a
// sleep state, and the service manager starting a unit's job.
inline constexpr char kSleepStart[] = "6bbd95ee977941e497c48be27c254128";
inline constexpr char kSleepStop[] = "8811e6df2a8e40f58a94cea26f8ebf14";
inline constexpr char kUnitStarting[] = "7d4958e842da4a758f6c1cdc7b36dcc5";

}  // namespace velmora::message_ids

#endif  // VELMORA_PLATFORM_MESSAGE_IDS_H_
