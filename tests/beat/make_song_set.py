#!/usr/bin/env python3
"""Writes the beat song set: WAV songs (48 kHz, mono, 16-bit) and, next to each, the times of the
kicks it holds (NAME.kicks: one time in seconds a line, the kick's first sample).

    make_song_set.py OUT_DIR [--seconds S] [--song NAME ...]

Every song is made from fixed seeds, so the same command writes the same files byte for byte. The
tests use a few seconds of each, bench/beat 40 s.
"""
import argparse
import os
import sys
import wave

import numpy as np

RATE = 48000


def kick(amp=0.85, length=0.25, f_hi=135.0, f_lo=45.0):
    # A falling pitch with a fast decay: the kick of the sample themes' songs.
    t = np.arange(int(length * RATE)) / RATE
    freq = f_lo + (f_hi - f_lo) * np.exp(-t / 0.03)
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    env = np.exp(-t / 0.09)
    env[: int(0.002 * RATE)] *= np.linspace(0, 1, int(0.002 * RATE))
    return amp * env * np.sin(phase)


def snare(rng, amp=0.35, length=0.18):
    t = np.arange(int(length * RATE)) / RATE
    body = np.sin(2 * np.pi * 190 * t) * np.exp(-t / 0.05)
    noise = highpass(rng.standard_normal(t.size), 0.6) * np.exp(-t / 0.04)
    return amp * (0.5 * body + 0.5 * noise)


def hat(rng, amp=0.12, length=0.05):
    t = np.arange(int(length * RATE)) / RATE
    return amp * highpass(rng.standard_normal(t.size), 0.95) * np.exp(-t / 0.012)


def highpass(x, keep):
    # First-order difference filter: what is left of a noise above a few kHz.
    return (x - keep * np.concatenate(([0.0], x[:-1]))) / 2


def tone(freq, length, amp, attack=0.01, release=0.05, harmonics=(1.0,)):
    t = np.arange(int(length * RATE)) / RATE
    s = sum(h * np.sin(2 * np.pi * freq * (k + 1) * t) for k, h in enumerate(harmonics))
    env = np.ones_like(t)
    a, r = max(1, int(attack * RATE)), max(1, int(release * RATE))
    env[:a] = np.linspace(0, 1, a)
    env[-r:] *= np.linspace(1, 0, r)
    return amp * env * s


def place(song, sound, at):
    i = int(round(at * RATE))
    if i >= song.size:
        return
    n = min(sound.size, song.size - i)
    song[i: i + n] += sound[:n]


def beat_times(seconds, bpm_start, bpm_end=None):
    # Beat times of a tempo moving linearly from bpm_start to bpm_end over the song.
    bpm_end = bpm_start if bpm_end is None else bpm_end
    times, t = [], 0.5
    while t < seconds - 0.3:
        times.append(t)
        bpm = bpm_start + (bpm_end - bpm_start) * t / seconds
        t += 60.0 / bpm
    return times


def steady_128(seconds, rng):
    song = np.zeros(int(seconds * RATE))
    kicks = beat_times(seconds, 128)
    for t in kicks:
        place(song, kick(), t)
    for t in kicks:
        place(song, hat(rng), t + 60 / 128 / 2)
    return song, kicks


def ramp_mix(seconds, rng):
    song = np.zeros(int(seconds * RATE))
    beats = beat_times(seconds, 96, 132)
    notes = [55.0, 55.0, 65.4, 49.0]
    melody = [262, 294, 330, 392, 330, 294]
    for i, t in enumerate(beats):
        place(song, kick(), t)
        step = (beats[i + 1] - t) if i + 1 < len(beats) else 0.5
        place(song, tone(notes[(i // 4) % 4], step * 0.9, 0.22, harmonics=(1.0, 0.3)), t + 0.01)
        if i % 2 == 1:
            place(song, snare(rng), t)
        place(song, hat(rng), t + step / 2)
        place(song, tone(melody[i % len(melody)], step * 0.8, 0.12, harmonics=(1.0, 0.4, 0.2)), t)
    return song, beats


def ballad_70(seconds, rng):
    song = np.zeros(int(seconds * RATE))
    beats = beat_times(seconds, 70)
    chords = [(262, 330, 392), (220, 262, 330), (175, 220, 262), (196, 247, 294)]
    for i, t in enumerate(beats):
        place(song, kick(amp=0.3, f_hi=110), t)
        if i % 2 == 1:
            place(song, snare(rng, amp=0.1), t)
        for f in chords[(i // 4) % 4]:
            place(song, tone(f, 60 / 70, 0.07, attack=0.05, release=0.2, harmonics=(1.0, 0.3)), t)
    return song, beats


def dnb_174(seconds, rng):
    song = np.zeros(int(seconds * RATE))
    beats = beat_times(seconds, 174)
    kicks = []
    sub = [41.2, 41.2, 49.0, 36.7]
    for i, t in enumerate(beats):
        # Two-step: kicks on the first beat and the "and" of the second, snares on two and four.
        bar_beat = i % 4
        if bar_beat == 0:
            kicks.append(t)
        if bar_beat == 1:
            kicks.append(t + 60 / 174 / 2)
        if bar_beat in (1, 3):
            place(song, snare(rng), t)
        place(song, hat(rng, amp=0.08), t)
        place(song, hat(rng, amp=0.06), t + 60 / 174 / 2)
        if bar_beat == 0:
            place(song, tone(sub[(i // 4) % 4], 4 * 60 / 174, 0.3, attack=0.02, release=0.05), t)
    kicks = [k for k in kicks if k < seconds - 0.3]
    for t in kicks:
        place(song, kick(), t)
    return song, kicks


def quiet_intro_drop(seconds, rng):
    song = np.zeros(int(seconds * RATE))
    beats = beat_times(seconds, 124)
    drop = seconds / 2
    for t in beats:
        loud = t >= drop
        place(song, kick(amp=0.85 if loud else 0.12), t)
        place(song, hat(rng, amp=0.1 if loud else 0.02), t + 60 / 124 / 2)
        if loud:
            place(song, tone(55.0, 60 / 124 * 0.9, 0.2), t + 0.01)
    return song, beats


def sidechain_pad(seconds, rng):
    n = int(seconds * RATE)
    t_all = np.arange(n) / RATE
    beats = beat_times(seconds, 120)
    pad = sum(np.sin(2 * np.pi * f * t_all + rng.uniform(0, 2 * np.pi)) for f in (65.4, 98.0, 130.8, 196.0))
    duck = np.ones(n)
    for t in beats:
        i = int(round(t * RATE))
        m = min(n - i, int(0.35 * RATE))
        duck[i: i + m] = 1 - 0.85 * np.exp(-np.arange(m) / RATE / 0.12)
    song = 0.22 * pad * duck
    for t in beats:
        place(song, kick(), t)
    return song, beats


def sub_bass_only(seconds, rng):
    # A sustained line: notes glide into each other (20 ms) with no gap, under a slow swell.
    n = int(seconds * RATE)
    notes = [41.2, 55.0, 49.0, 36.7, 43.7, 55.0]
    step = 60 / 140 * 2
    t = np.arange(n) / RATE
    index = np.floor(np.maximum(t - 0.5, 0) / step).astype(int) % len(notes)
    target = np.array(notes)[index]
    glide = int(0.02 * RATE)
    freq = np.convolve(np.concatenate((np.full(glide, target[0]), target)), np.ones(glide) / glide, "valid")[:n]
    phase = 2 * np.pi * np.cumsum(freq) / RATE
    env = np.clip((t - 0.5) / 0.03, 0, 1) * np.clip((seconds - 0.3 - t) / 0.05, 0, 1)
    song = 0.42 * env * (1 + 0.1 * np.sin(2 * np.pi * 0.5 * t)) * np.sin(phase)
    song += 0.004 * rng.standard_normal(n)
    return song, []


SONGS = {
    "steady-128": steady_128,
    "ramp-96-132": ramp_mix,
    "ballad-70": ballad_70,
    "dnb-174": dnb_174,
    "quiet-intro-drop": quiet_intro_drop,
    "sidechain-pad": sidechain_pad,
    "sub-bass-no-kick": sub_bass_only,
}


def write(out_dir, name, seconds, seed):
    rng = np.random.default_rng(seed)
    song, kicks = SONGS[name](seconds, rng)
    peak = np.max(np.abs(song)) if song.size else 0
    if peak > 0.98:
        song *= 0.98 / peak
    pcm = np.clip(np.round(song * 32767), -32768, 32767).astype("<i2")
    wav = os.path.join(out_dir, name + ".wav")
    with wave.open(wav + ".part", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        w.writeframes(pcm.tobytes())
    os.replace(wav + ".part", wav)
    with open(os.path.join(out_dir, name + ".kicks"), "w") as f:
        f.writelines("%.6f\n" % (round(k * RATE) / RATE) for k in kicks)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("out_dir")
    p.add_argument("--seconds", type=float, default=6.0, help="length of each song (default 6)")
    p.add_argument("--song", action="append", choices=sorted(SONGS), help="only these songs")
    a = p.parse_args()
    if not 1 <= a.seconds <= 600:
        p.error("--seconds must be from 1 to 600")
    os.makedirs(a.out_dir, exist_ok=True)
    for seed, name in enumerate(SONGS):
        if a.song and name not in a.song:
            continue
        write(a.out_dir, name, a.seconds, 26000 + seed)
    return 0


if __name__ == "__main__":
    sys.exit(main())
