#!/usr/bin/env bash
# Makes the sample themes' pictures and songs with FFmpeg's own generators. The results are committed;
# run this again only to change them.
set -euo pipefail
cd "$(dirname "$0")"
ff() { ffmpeg -hide_banner -loglevel error -y "$@"; }

# picture NAME WIDTHxHEIGHT FILTERGRAPH
picture() { ff -f lavfi -i "$3" -frames:v 1 -s "$2" "$1"; }

# A song of DURATION seconds at BPM beats a minute: a kick on every beat, a hand clap on the off-beat
# and a simple two-note melody, so the beats stand out clearly in the spectrum's low band. The kick's
# pitch falls from 135 to 45 Hz: its phase is the integral of that pitch over the time since the beat.
song() {
  local out=$1 dur=$2 bpm=$3 f1=$4 f2=$5
  local beat; beat=$(echo "60/$bpm" | bc -l)
  ff -f lavfi -i "aevalsrc=
0.9*sin(2*PI*(45*mod(t\,$beat)+3*(1-exp(-30*mod(t\,$beat)))))*exp(-9*mod(t\,$beat))
+0.18*(random(0)*2-1)*exp(-40*mod(t+$beat/2\,$beat))
+0.16*sin(2*PI*if(lt(mod(t\,4*$beat)\,2*$beat)\,$f1\,$f2)*t)*(0.6+0.4*sin(2*PI*t/$beat))
:s=44100:d=$dur" -ac 2 -b:a 128k "$out"
}

mkdir -p slideshow/textures slideshow/audio card/textures card/audio text/textures text/audio

picture slideshow/textures/background.png 720x1280 "gradients=s=720x1280:c0=0x2b1055:c1=0xd53a9d:x0=0:y0=0:x1=720:y1=1280:seed=7"
# The frame has its slot's shape (280 x 310), so a covering fit shows all four sides.
picture slideshow/textures/frame.png 560x620 "color=c=white@0.0:s=560x620,format=rgba,geq=r=255:g=255:b=255:a='if(lt(min(min(X\,Y)\,min(W-X\,H-Y))\,26)\,255\,0)'"
# Fully transparent: the backdrop draws nothing until a photo replaces it.
picture slideshow/textures/clear.png 8x8 "color=c=black@0.0:s=8x8,format=rgba"
picture slideshow/textures/sparkle.png 64x64 "color=c=black:s=64x64,format=rgba,geq=r=255:g=240:b=200:a='255*max(0\,1-hypot(X-32\,Y-32)/32)'"
for i in 1 2 3 4 5; do
  picture "slideshow/textures/photo$i.jpg" 600x800 "mandelbrot=s=600x800:start_scale=$((i+1)):end_scale=0.3:outer=normalized_iteration_count"
done
song slideshow/audio/song.mp3 16 120 330 392

picture card/textures/background.png 720x1280 "gradients=s=720x1280:c0=0xffd6e0:c1=0xff7aa2:x0=360:y0=0:x1=360:y1=1280:seed=3"
picture card/textures/heart.png 256x256 "color=c=black:s=256x256,format=rgba,geq=r=230:g=40:b=90:a='255*lte(pow((X-128)/100\,2)+pow((128-Y)/100-sqrt(abs((X-128)/100))\,2)\,1)'"
for i in 1 2 3; do
  picture "card/textures/photo$i.jpg" 600x600 "cellauto=s=600x600:rule=$((18+i*12)):seed=$i,format=rgb24,colorchannelmixer=rr=0.9:gg=0.5:bb=0.7"
done
song card/audio/song.mp3 12 100 294 349

picture text/textures/background.png 720x1280 "gradients=s=720x1280:c0=0x0b3d91:c1=0x00c2a8:x0=0:y0=1280:x1=720:y1=0:seed=11"
song text/audio/song.mp3 10 128 262 311
# Typing sounds: a short pitched click with a little noise, three pitches.
for i in 1 2 3; do
  ff -f lavfi -i "aevalsrc=0.6*sin(2*PI*$((1500 + i * 350))*t)*exp(-70*t)+0.25*(random(0)*2-1)*exp(-160*t):s=22050:d=0.05" -ac 1 "text/audio/type$i.wav"
done
