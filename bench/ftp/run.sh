#!/usr/bin/env bash
# Times a whole version-folder download by VORN_UPDATE_VERSION against lftp (mirror, one
# connection), wget (mirror) and curl (every file in one invocation) on the same local pyftpdlib
# server, in the same rounds, and prints each client's time and its ratio to lftp and to wget.
# Every download is checked byte for byte. curl 7.88 can idle about a second per file against
# pyftpdlib when it reuses one connection; a client whose run exceeds RUN_TIMEOUT is reported as
# such and skipped for the rest of its profile.
#
#   bench/ftp/run.sh [many|big|unchanged|all] [tls]   REPS=5 (median of REPS runs after a warm-up)
#
# Profiles: many = 500 files of 1..64 KiB; big = 4 files of 64 MiB (both seeded); unchanged = the
# 500 small files again over a folder that already holds them: ours with skip_unchanged=true
# against `lftp mirror --only-newer`.
# tls: the server requires explicit TLS on control and data connections (a throw-away
# certificate made with openssl); ours runs with tls=explicit, lftp with ftp:ssl-force; wget and
# curl sit this one out.
# "ours" is the default staged update (the release fetched aside, then put in place in one step);
# "direct" is ours with mode=direct (each file replaced as it arrives), in the same rounds.
# "signed" (big and unchanged profiles) is ours checking a release signed with minisign (manifest
# made by --make-manifest, key made for the run), in the same rounds as the unsigned "ours"; on the
# unchanged profile it compares the local files with the signed digests (through its hash cache).
# Ours runs as a scheduled task does (--unattended --no-start, no screen); DISPLAY=... OURS_GUI=1
# runs it with its window instead.
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT=$(pwd)
PROFILES=${1:-all}
[ "$PROFILES" = all ] && PROFILES="many big unchanged"
TLS=${2:-}
REPS=${REPS:-5}
RUN_TIMEOUT=${RUN_TIMEOUT:-60}   # seconds before one client run counts as failed
BUILD_DIR=${BUILD_DIR:-build}
PY=/usr/bin/python3

for tool in lftp curl wget bc openssl minisign; do
  command -v "$tool" >/dev/null || { echo "installing $tool"; DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$tool" >/dev/null; }
done
[ -x "$BUILD_DIR/app/VORN_UPDATE_VERSION" ] || { cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null; }
cmake --build "$BUILD_DIR" --target VORN_UPDATE_VERSION >/dev/null
OURS="$ROOT/$BUILD_DIR/app/VORN_UPDATE_VERSION"

TMP=$(mktemp -d -t vorn-bench-ftp.XXXXXX)
SERVER_PID=""
trap '[ -n "$SERVER_PID" ] && kill $SERVER_PID 2>/dev/null; rm -rf "$TMP"' EXIT

make_profile() { # name
  local dir="$TMP/server/$1/www/DOWN/VERSIONVORN"
  mkdir -p "$dir"
  "$PY" - "$dir" "$1" <<'PYGEN'
import os, random, sys
d, name = sys.argv[1], sys.argv[2]
rnd = random.Random(42)
if name in ("many", "unchanged"):
    for i in range(500):
        n = rnd.randint(1024, 65536)
        with open(os.path.join(d, "f%04d.bin" % i), "wb") as f:
            f.write(rnd.randbytes(n))
else:
    block = rnd.randbytes(1 << 20)
    for i in range(4):
        with open(os.path.join(d, "big%d.bin" % i), "wb") as f:
            for j in range(64):
                f.write(block[j:] + block[:j])
PYGEN
  (cd "$dir" && sha256sum -- * | sort -k2) >"$TMP/$1.sums"
  if [ "$1" = big ] || [ "$1" = unchanged ]; then
    "$OURS" --make-manifest "$dir" --release 1 >/dev/null
    minisign -S -s "$TMP/bench.key" -m "$dir/VORN.manifest" >/dev/null
  fi
}

verify() { # profile dest
  local got
  got=$(cd "$2" && find . -maxdepth 1 -type f ! -name '*.ini' ! -name '*.log*' ! -name 'VORN.manifest*' -printf '%P\n' | sort | xargs -d '\n' sha256sum -- | sort -k2)
  [ "$got" = "$(cat "$TMP/$1.sums")" ]
}

SERVER_ARGS=()
OURS_TLS=""
LFTP_TLS=""
if [ "$TLS" = tls ]; then
  openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$TMP/key.pem" \
    -out "$TMP/cert.pem" -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
  SERVER_ARGS=(--tls-cert "$TMP/cert.pem" --tls-key "$TMP/key.pem")
  OURS_TLS=$(printf 'tls=explicit\ntls_ca=%s\n' "$TMP/cert.pem")
  LFTP_TLS="set ftp:ssl-force true; set ftp:ssl-protect-data true; set ssl:ca-file $TMP/cert.pem;"
fi

run_client() { # client profile dest
  local client=$1 profile=$2 dest=$3
  local url="ftp://127.0.0.1:$PORT/$profile/www/DOWN/VERSIONVORN"
  local only_newer=""
  [ "$profile" = unchanged ] && only_newer="--only-newer"
  case $client in
    ours|direct|signed)
      {
        printf '[server]\nhost=127.0.0.1:%s\nuser=bench\npassword=bench\nversion_root=%s/www\n' "$PORT" "$profile"
        [ "$profile" = unchanged ] && echo "skip_unchanged=true"
        [ -n "$OURS_TLS" ] && echo "$OURS_TLS"
        [ "$client" = direct ] && printf '[update]\nmode=direct\n'
        [ "$client" = signed ] && printf '[update]\npublic_key=%s\n' "$(sed -n 2p "$TMP/bench.pub")"
      } >"$TMP/ours.ini"
      # CPU time (user + system) of ours, kept for the signed/unsigned comparison.
      local timed=(/usr/bin/time -f '%U %S' -o "$TMP/cpu")
      if [ -n "${OURS_GUI:-}" ]; then
        "${timed[@]}" timeout "$RUN_TIMEOUT" "$OURS" --unattended --no-start --app-dir "$dest" --config "$TMP/ours.ini" >/dev/null 2>&1
      else
        QT_QPA_PLATFORM=offscreen "${timed[@]}" timeout "$RUN_TIMEOUT" "$OURS" --unattended --no-start --app-dir "$dest" \
          --config "$TMP/ours.ini" >/dev/null 2>&1
      fi ;;
    lftp)
      timeout "$RUN_TIMEOUT" lftp -u bench,bench -e "$LFTP_TLS set ftp:passive-mode on; set net:max-retries 1; mirror $only_newer --parallel=1 $profile/www/DOWN/VERSIONVORN $dest; quit" \
        "ftp://127.0.0.1:$PORT" >/dev/null 2>&1 ;;
    wget)
      timeout "$RUN_TIMEOUT" wget -q -m -nH --cut-dirs=4 --remove-listing -P "$dest" \
        "ftp://bench:bench@127.0.0.1:$PORT/$profile/www/DOWN/VERSIONVORN/" ;;
    curl)
      : >"$TMP/curl.cfg"
      (cd "$TMP/server/$profile/www/DOWN/VERSIONVORN" && for f in *; do
        printf 'url = "%s/%s"\noutput = "%s/%s"\n' "$url" "$f" "$dest" "$f"; done) >>"$TMP/curl.cfg"
      timeout "$RUN_TIMEOUT" curl -s --ftp-pasv -u bench:bench -K "$TMP/curl.cfg" ;;
  esac
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
ratio() { [ -n "${2:-}" ] && printf '%8.2f' "$(echo "$1 / $2" | bc -l)" || printf '%8s' -; }

mkdir -p "$TMP/server"
minisign -G -W -p "$TMP/bench.pub" -s "$TMP/bench.key" >/dev/null
for p in $PROFILES; do make_profile "$p"; done
"$PY" tests/fixtures/ftpserver.py --root "$TMP/server" --user bench --password bench "${SERVER_ARGS[@]}" >"$TMP/port" 2>"$TMP/server.err" &
SERVER_PID=$!
for _ in $(seq 50); do grep -q '^PORT' "$TMP/port" 2>/dev/null && break; sleep 0.1; done
PORT=$(awk '/^PORT/{print $2}' "$TMP/port")

CLIENTS="lftp wget curl ours direct"
[ "$TLS" = tls ] && CLIENTS="lftp ours"
printf '%-9s %-6s %10s %10s %10s %8s %8s\n' profile client median_s min_s MB/s vs_lftp vs_wget
for p in $PROFILES; do
  bytes=$(du -sb "$TMP/server/$p/www/DOWN/VERSIONVORN" | cut -f1)
  clients=$CLIENTS
  [ "$p" = unchanged ] && clients="lftp ours signed"   # the clients that can skip what they have
  [ "$p" = big ] && clients=${clients/ direct/ signed}
  declare -A med=() times=() failed=() cpu=()
  # One round runs every client once: they meet the same machine, the same moment.
  for r in $(seq 0 "$REPS"); do
    for c in $clients; do
      [ -n "${failed[$c]:-}" ] && continue
      dest="$TMP/dest-$p-$c"
      if [ "$p" != unchanged ] || [ ! -d "$dest" ]; then
        rm -rf "$dest"; mkdir -p "$dest"
        # The unchanged profile starts from a full copy, made by the client itself.
        [ "$p" = unchanged ] && { run_client "$c" "$p" "$dest" || true; }
      fi
      t0=$(date +%s.%N)
      if ! run_client "$c" "$p" "$dest"; then
        failed[$c]="failed or over ${RUN_TIMEOUT}s"; continue
      fi
      t1=$(date +%s.%N)
      verify "$p" "$dest" || { echo "$c: downloaded files differ on $p" >&2; exit 1; }
      [ "$r" -gt 0 ] && times[$c]+="$(echo "$t1 - $t0" | bc -l) "
      [ "$r" -gt 0 ] && [ -f "$TMP/cpu" ] && cpu[$c]+="$(awk 'END {print $1 + $2}' "$TMP/cpu") "
      rm -f "$TMP/cpu"
    done
  done
  for c in $clients; do
    if [ -n "${failed[$c]:-}" ]; then
      [ "$c" = ours ] || [ "$c" = direct ] || [ "$c" = signed ] && { echo "ours: ${failed[$c]} on $p" >&2; exit 1; }
      printf '%-9s %-6s %10s   (%s)\n' "$p" "$c" "-" "${failed[$c]}"
      continue
    fi
    med[$c]=$(printf '%s\n' ${times[$c]} | median)
  done
  for c in $clients; do
    [ -n "${med[$c]:-}" ] || continue
    min=$(printf '%s\n' ${times[$c]} | sort -n | head -1)
    mbs=$(echo "$bytes / ${med[$c]} / 1000000" | bc -l)
    printf '%-9s %-6s %10.3f %10.3f %10.1f %s %s\n' "$p" "$c" "${med[$c]}" "$min" "$mbs" \
      "$(ratio "${med[$c]}" "${med[lftp]:-}")" "$(ratio "${med[$c]}" "${med[wget]:-}")"
  done
  [ -n "${med[direct]:-}" ] && printf '%-9s staged/direct %s\n' "$p" "$(ratio "${med[ours]}" "${med[direct]}")"
  if [ -n "${med[signed]:-}" ]; then
    printf '%-9s signed/unsigned %s\n' "$p" "$(ratio "${med[signed]}" "${med[ours]}")"
    cpu_ours=$(printf '%s\n' ${cpu[ours]} | median)
    cpu_signed=$(printf '%s\n' ${cpu[signed]} | median)
    printf '%-9s CPU s (user+system, median): ours %.2f, signed %.2f, extra %.2f\n' "$p" "$cpu_ours" "$cpu_signed" \
      "$(echo "$cpu_signed - $cpu_ours" | bc -l)"
  fi
  unset med times failed cpu
done
echo "(ratio < 1: faster than that peer; each run checked with sha256${TLS:+; over TLS})"
