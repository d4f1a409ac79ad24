set -e
ip link set lo up
mount --bind /tmp/rv/resolv.conf /etc/resolv.conf
mount --bind /tmp/rv/nsswitch.conf /etc/nsswitch.conf
python3 -c "
import socket,time
s=socket.socket(socket.AF_INET,socket.SOCK_DGRAM); s.bind(('127.0.0.1',53)); time.sleep(60)" &
sleep 0.3
export XDG_STATE_HOME=/tmp/rv/state XDG_CONFIG_HOME=/tmp/rv/cfg HOME=/tmp/rv
$1 --headless --no-log --config /tmp/rv/Config.ini &
pid=$!
sleep 1
start=$(date +%s%N)
kill -TERM $pid
wait $pid; st=$?
echo "status $st after $(( ($(date +%s%N)-start)/1000000 )) ms"
