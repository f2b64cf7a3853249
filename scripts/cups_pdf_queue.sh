#!/usr/bin/env bash
# A print spooler of its own with one PDF queue, for the test that prints
# through the platform printer layer: a CUPS server with its configuration,
# spool, logs and socket in DIR, and the queue "QvPdf" (Debian's cups-pdf
# backend) as its default, writing its PDF files into DIR/pdf. The machine's
# own printing system is left alone; the one file outside DIR is the backend's
# instance file /etc/cups/cups-pdf-<name>.conf (the backend reads no other
# place), which stop removes.
#
#   cups_pdf_queue.sh start DIR   starts the server, prints its socket
#   cups_pdf_queue.sh stop DIR    stops it and removes the instance file
#
# start ends with exit code 3 and the reason on standard error where no
# server can start here (not root, cups or cups-pdf missing).
set -euo pipefail
cmd="${1:-}"
dir="${2:-}"
if [ -z "$cmd" ] || [ -z "$dir" ]; then
  echo "usage: cups_pdf_queue.sh start|stop DIR" >&2
  exit 2
fi
dir="$(cd "$dir" && pwd)"
name="qvtest-$(basename "$dir" | tr -c 'A-Za-z0-9\n' '-')"
instance="/etc/cups/cups-pdf-$name.conf"

stop() {
  if [ -f "$dir/cupsd.pid" ]; then
    pid="$(cat "$dir/cupsd.pid")"
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    rm -f "$dir/cupsd.pid"
  fi
  rm -f "$instance"
}

cannot() {
  echo "no CUPS server can start here: $*" >&2
  stop
  exit 3
}

if [ "$cmd" = stop ]; then
  stop
  exit 0
fi
[ "$cmd" = start ] || { echo "unknown command $cmd" >&2; exit 2; }

[ "$(id -u)" -eq 0 ] || cannot "the cups-pdf backend runs only for a server started as root"
command -v cupsd >/dev/null || cannot "cupsd is not installed (package cups)"
[ -x /usr/lib/cups/backend/cups-pdf ] || cannot "the cups-pdf backend is not installed (package printer-driver-cups-pdf)"
ppd=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd
[ -f "$ppd" ] || cannot "$ppd is missing"
[ -w /etc/cups ] || cannot "/etc/cups is not writable"

mkdir -p "$dir"/{root,spool,tmp,cache,state,log,pdf,backend-spool}
chmod 755 "$dir"
# The filters run as the unprivileged user of the server.
chmod 1777 "$dir/tmp"
sock="$dir/cups.sock"
cat > "$dir/cupsd.conf" <<EOF
Listen $sock
LogLevel warn
WebInterface No
Browsing No
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF
cat > "$dir/cups-files.conf" <<EOF
ServerRoot $dir/root
RequestRoot $dir/spool
TempDir $dir/tmp
CacheDir $dir/cache
StateDir $dir/state
ServerBin /usr/lib/cups
DataDir /usr/share/cups
ErrorLog $dir/log/error_log
AccessLog $dir/log/access_log
PageLog $dir/log/page_log
Printcap $dir/printcap
SystemGroup root
FileDevice No
EOF
cat > "$instance" <<EOF
Out $dir/pdf
AnonDirName $dir/pdf
Spool $dir/backend-spool
Log $dir/log
Grp root
EOF

# In the foreground of a session of its own, so its id is ours to stop.
setsid cupsd -f -c "$dir/cupsd.conf" -s "$dir/cups-files.conf" </dev/null >"$dir/log/cupsd.out" 2>&1 &
echo $! > "$dir/cupsd.pid"
for _ in $(seq 100); do
  [ -S "$sock" ] && break
  kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null || cannot "cupsd ended: $(tail -3 "$dir/log/cupsd.out" "$dir/log/error_log" 2>/dev/null)"
  sleep 0.1
done
[ -S "$sock" ] || cannot "cupsd did not open $sock"
# The cairo renderer keeps the texts of the printed PDF searchable.
lpadmin -h "$sock" -p QvPdf -E -v "cups-pdf:/$name" -P "$ppd" -o pdftops-renderer-default=pdftocairo 2>/dev/null \
  || cannot "lpadmin could not add the queue"
lpadmin -h "$sock" -d QvPdf || cannot "lpadmin could not make the queue the default"
echo "$sock"
