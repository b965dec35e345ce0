// Loaded into the conformance suite's process (node --import): its scenario servers call listen()
// with a port and no host, which binds every interface, and some read address() on the very next
// line. Such a call gets a socket bound to 127.0.0.1 at once: a host given to listen() would be
// looked up first and bind too late for them.
import net from 'node:net';

const { TCP, constants } = process.binding('tcp_wrap');
const listen = net.Server.prototype.listen;
net.Server.prototype.listen = function (...args) {
  const [port, next] = args;
  if ((port === undefined || Number.isInteger(port)) && (next === undefined || typeof next === 'function')) {
    const handle = new TCP(constants.SERVER);
    if (handle.bind('127.0.0.1', port ?? 0) === 0) return listen.call(this, handle, next);
    handle.close();
  }
  return listen.apply(this, args);
};
