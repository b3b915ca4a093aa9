# Mounting the file systems of removable media through FUSE, for the scripts of this folder: FAT32
# (fusefat), exFAT (exfat-fuse, on a loop device) and NTFS (ntfs-3g). The medium of the moment
# is at $mountpoint, served by the FUSE process $daemon, exFAT's loop device in $loop; a script
# sets mountpoint and calls unmount when it is done with it (and on its way out).

daemon=""
loop=""

# Waits up to $2 tenths of a second (5 s unless told) for the process $1, which need not be a
# child of this shell, to end.
await_end() {
  for _ in $(seq "${2:-50}"); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# Whether $mountpoint is mounted, even when its FUSE process is gone (a stat of it then fails).
mounted() { [ -n "${mountpoint:-}" ] && awk -v at="$mountpoint" '$2 == at { found = 1 } END { exit !found }' /proc/self/mounts; }

unmount() {
  mounted && { fusermount -u "$mountpoint" 2>/dev/null || fusermount -u -z "$mountpoint" 2>/dev/null; }
  # The FUSE process writes what it holds back to the image as it ends, which can take seconds on
  # a busy machine; the image is mounted again only once it is gone.
  if [ -n "$daemon" ]; then
    await_end "$daemon" 300 || { kill "$daemon" 2>/dev/null; await_end "$daemon" || kill -9 "$daemon" 2>/dev/null; }
    await_end "$daemon"
    wait "$daemon" 2>/dev/null
    daemon=""
  fi
  [ -n "$loop" ] && losetup -d "$loop" 2>/dev/null
  loop=""
}

# The id of the FUSE process that serves the mount point $1: the one process with /dev/fuse open
# whose command line names that mount point. exfat-fuse detaches from the shell that started it,
# so its id is known only this way; the others are found the same way for one path through the
# scripts.
fuse_daemon() {
  local want=$1 dir pid found=""
  for dir in /proc/[0-9]*; do
    pid=${dir#/proc/}
    [ "$pid" = "$$" ] && continue
    { tr '\0' '\n' <"$dir/cmdline"; } 2>/dev/null | grep -Fqx -- "$want" || continue
    for fd in "$dir"/fd/*; do
      [ "$(readlink "$fd" 2>/dev/null)" = /dev/fuse ] && { found="$found $pid"; break; }
    done
  done
  found=${found# }
  [ -n "$found" ] && [ "${found// /}" = "$found" ] && echo "$found"
}

# Makes an empty file system of kind $1 in the image $2. Returns 1, saying why, when it cannot.
format_medium() {
  local kind=$1 image=$2
  case $kind in
    fat32)
      command -v fusefat >/dev/null || { echo "no fusefat (scripts/setup.sh installs it)"; return 1; }
      mkfs.vfat -F 32 "$image" >/dev/null ;;
    exfat)
      command -v mount.exfat-fuse >/dev/null || { echo "no exfat-fuse (scripts/setup.sh installs it)"; return 1; }
      mkfs.exfat "$image" >/dev/null 2>&1 ;;
    ntfs)
      command -v ntfs-3g >/dev/null || { echo "no ntfs-3g (scripts/setup.sh installs it)"; return 1; }
      mkntfs -F -Q "$image" >/dev/null 2>&1 ;;
  esac
}

# Mounts the image $2 of kind $1 on $mountpoint, its FUSE process's id in $daemon. Returns 1,
# saying why, when it cannot.
mount_medium() {
  local kind=$1 image=$2
  case $kind in
    fat32)
      fusefat -f -o rw+ "$image" "$mountpoint" >/dev/null 2>&1 & ;;
    exfat)
      if [ -z "$loop" ]; then
        loop=$(losetup -f --show "$image" 2>/dev/null) || { loop=""; echo "no loop device may be set up here"; return 1; }
      fi
      mount.exfat-fuse "$loop" "$mountpoint" >/dev/null 2>&1 || { echo "exfat-fuse did not mount"; return 1; } ;;
    ntfs)
      ntfs-3g -o no_detach "$image" "$mountpoint" >/dev/null 2>&1 & ;;
  esac
  for _ in $(seq 100); do mountpoint -q "$mountpoint" && break; sleep 0.1; done
  if ! mountpoint -q "$mountpoint"; then
    echo "the $kind medium did not come up within 10 s ($(mountpoint "$mountpoint" 2>&1 | head -1);" \
      "device $(stat -c %D "$mountpoint" 2>&1 | head -1), its folder's $(stat -c %D "$mountpoint/.." 2>&1);" \
      "$(grep -c " $mountpoint " /proc/self/mounts) mounts there)"
    return 1
  fi
  daemon=$(fuse_daemon "$mountpoint") || { echo "no one FUSE process serves $mountpoint"; return 1; }
}

