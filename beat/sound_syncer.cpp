/*
 * Drives a synchronizer's frame: the update hook feeds the shared audio level to the detector,
 * which calls back into OnBeat when a beat is raised. Subclasses start a named routine there, and
 * m_IsBeat stays set until that routine arrives at its target.
 */
#include "beat/sound_syncer.h"

#include "beat/audio_spectrum.h"
#include "common/log.h"
#include "platform/component_registry.h"

namespace kestrava {

SoundSyncer::SoundSyncer() = default;

void SoundSyncer::on_start() { OnStart(); }

void SoundSyncer::on_update() { OnUpdate(); }

void SoundSyncer::OnStart() {}

void SoundSyncer::OnBeat() {
  // Detection has already zeroed this; the reset matters when OnBeat is called directly.
  detector_.m_Timer = 0;
  m_IsBeat = true;
}

void SoundSyncer::OnUpdate() {
  // The call is virtual, so a subclass's OnBeat runs inside detection, before this frame's time is
  // added.
  beat::detect_beat(detector_, AudioSpectrum::frame_level(), bias, timeStep, time::delta(), [this] { OnBeat(); });
}

void SoundSyncer::restart_beat_routine(std::string_view name, Routine routine) {
  // Stopping first keeps two routines of one name from writing the same property.
  stop_routine(name);
  start_routine(std::string(name), std::move(routine));
}

void SoundSyncer::report_missing(std::string_view what) {
  // A theme authoring error: say it once, not every frame.
  if (missing_reported_) return;
  missing_reported_ = true;
  engine_log::write(class_name() + " on " + object().path() + ": no " + std::string(what) +
                    " on the object to drive; the synchronizer does nothing");
}

void SoundSyncer::report_missing_entry(std::string_view entry, std::string_view what) {
  // Shares its flag with report_missing, so an instance logs one line in total, whichever problem
  // comes first.
  if (missing_reported_) return;
  missing_reported_ = true;
  engine_log::write(class_name() + " on " + object().path() + ": " + std::string(entry) + " names no " +
                    std::string(what) + "; the entry is skipped");
}

void register_sound_syncer_class() {
  define_class<SoundSyncer>("SoundSyncer", [](auto& c) {
    c.field("bias", &SoundSyncer::bias);
    c.field("timeStep", &SoundSyncer::timeStep);
    c.field("timeToBeat", &SoundSyncer::timeToBeat);
    c.field("TotalTimeT", &SoundSyncer::TotalTimeT);
  });
}

}  // namespace kestrava
