# shellcheck shell=bash
# Shared by tests/i686/build-image and scripts/test-i686 (sourced). The guest is a minimal Debian 12
# i386 system with Wine and python3, booted under qemu-system-i386 with no network device.
#   ZORV_I686_CACHE  where images are built and kept (default /var/cache/zorv-i686)
#   ZORV_I686_ACCEL  kvm, tcg or auto (default): kvm only where /dev/kvm is hardware KVM
#   ZORV_I686_MEM    guest memory in MiB (default 2048); ZORV_I686_CPUS guest CPUs (default 2)
i686_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
i686_cache=${ZORV_I686_CACHE:-/var/cache/zorv-i686}
i686_suite=bookworm

i686_log() { echo "i686: $*" >&2; }

# The folder of the image that the current scripts make: its name carries a hash of everything that
# shapes the image (the builder with its package list, the guest's own files), so a change to any of
# them builds a new image beside the old one.
i686_image_dir() {
  local h
  h=$(cd "$i686_dir" && cat build-image guest/init guest/initrd-init guest/provision | sha256sum | cut -c1-12)
  echo "$i686_cache/image-$i686_suite-$h"
}

# Lines "URI SUITE COMPONENTS KEYRING" for this machine's apt sources of the guest's suite (and its
# -updates / -security companions), from deb822 *.sources and one-line *.list files.
i686_host_sources() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v want="$i686_suite" 'BEGIN { RS = ""; FS = "\n" }
      {
        types = ""; uris = ""; suites = ""; comps = ""; key = ""; enabled = "yes"
        for (i = 1; i <= NF; i++) {
          l = $i; if (l ~ /^[ \t]*#/) continue
          v = l; sub(/^[^:]*:[ \t]*/, "", v)
          if (l ~ /^Types:/) types = v; else if (l ~ /^URIs:/) uris = v; else if (l ~ /^Suites:/) suites = v
          else if (l ~ /^Components:/) comps = v; else if (l ~ /^Signed-By:/) key = v; else if (l ~ /^Enabled:/) enabled = v
        }
        if (enabled == "no" || (" " types " ") !~ / deb /) next
        if (key == "") key = "/usr/share/keyrings/debian-archive-keyring.gpg"
        n = split(uris, U, /[ \t]+/); m = split(suites, S, /[ \t]+/)
        for (a = 1; a <= n; a++) for (b = 1; b <= m; b++)
          if (S[b] == want || index(S[b], want "-") == 1) print U[a], S[b], comps, key
      }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    sed -E 's/\[[^]]*\]//' "$f" | awk -v want="$i686_suite" '$1 == "deb" && ($3 == want || index($3, want "-") == 1) {
        c = ""; for (i = 4; i <= NF; i++) c = c " " $i
        print $2, $3, substr(c, 2), "/usr/share/keyrings/debian-archive-keyring.gpg" }'
  done
}

# KVM runs the guest at native speed, but only hardware KVM can run a 32-bit kernel: a /dev/kvm from
# kvm_pvm (KVM for nested use without VMX/SVM) runs only PVM-enabled 64-bit kernels. Otherwise TCG,
# qemu's own translator.
i686_accel() {
  case "${ZORV_I686_ACCEL:-auto}" in
    kvm | tcg) echo "$ZORV_I686_ACCEL" ;;
    auto)
      if [ -w /dev/kvm ] && { [ -d /sys/module/kvm_intel ] || [ -d /sys/module/kvm_amd ]; } &&
        [ ! -d /sys/module/kvm_pvm ]; then echo kvm; else echo tcg; fi ;;
    *) i686_log "ZORV_I686_ACCEL must be kvm, tcg or auto"; return 2 ;;
  esac
}

# i686_boot IMAGE SHARE MODE CONSOLE TIMEOUT [writable]: boots the image with SHARE as the guest's
# /share and MODE (run or provision) on its kernel command line, the serial console into CONSOLE.
# The disk is a throw-away snapshot unless "writable" is given.
i686_boot() {
  local img=$1 share=$2 mode=$3 console=$4 limit=$5 writable=${6:-} accel
  local drive="file=$img/rootfs.img,format=raw,if=virtio,cache=unsafe"
  [ "$writable" = writable ] || drive="$drive,snapshot=on"
  command -v qemu-system-i386 >/dev/null || { i686_log "qemu-system-i386 is missing (qemu-system-x86)"; return 127; }
  accel=$(i686_accel) || return 2
  # No SMAP under TCG: qemu 7.2's translator makes IRET's reads of the user stack as supervisor
  # accesses, which SMAP turns into a kernel oops in every 32-bit Wine process.
  local cpu=(-accel tcg,thread=multi,tb-size=512 -cpu max,-smap)
  [ "$accel" = kvm ] && cpu=(-accel kvm -cpu host,-rdrand,-rdseed)
  timeout --kill-after=10 "$limit" qemu-system-i386 "${cpu[@]}" -machine pc \
    -m "${ZORV_I686_MEM:-2048}" -smp "${ZORV_I686_CPUS:-2}" \
    -nodefaults -no-user-config -nic none -display none -vga none -monitor none \
    -serial "file:$console" -no-reboot \
    -kernel "$img/vmlinuz" -initrd "$img/initrd.img" \
    -append "console=ttyS0 root=/dev/vda rw panic=-1 loglevel=4 zorv.mode=$mode" \
    -drive "$drive" \
    -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" </dev/null
}

# i686_run IMAGE SHARE COMMAND: boots the image, runs COMMAND with bash in the guest's /share
# (= SHARE) and powers off. Leaves COMMAND's stdout, stderr, status and the guest's uptimes in
# SHARE/.guest/. Returns COMMAND's status, 124 when the guest did not finish within
# ZORV_I686_TIMEOUT seconds (default 1800), 125 when it reported no status.
i686_run() {
  local img=$1 share=$2 cmd=$3 io=$2/.guest qrc=0 status
  rm -rf "$io"
  mkdir -p "$io"
  printf '%s\n' "$cmd" >"$io/cmd"
  i686_boot "$img" "$share" run "$io/console.log" "${ZORV_I686_TIMEOUT:-1800}" || qrc=$?
  if [ "$qrc" -eq 124 ] || [ "$qrc" -eq 137 ]; then
    i686_log "the guest did not finish in time; its console is $io/console.log"
    return 124
  fi
  status=$(cat "$io/status" 2>/dev/null || true)
  if [ -z "$status" ]; then
    i686_log "the guest reported no status (qemu exit $qrc); its console:"
    tail -n 20 "$io/console.log" >&2 2>/dev/null || true
    return 125
  fi
  return "$status"
}
