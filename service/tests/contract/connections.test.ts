// More connections than the service may have open files: it waits for room instead of spinning, and goes
// on serving the connections it already has.

import { Agent, request } from 'node:http';
import { connect, type Socket } from 'node:net';
import { afterAll, beforeAll, expect, it } from 'vitest';
import { cpuSecondsOf, PUBLISHABLE_KEY, type RunningService, startService } from '../support/service';

let service: RunningService;
beforeAll(async () => {
  service = await startService({ fileLimit: 64 });
});
afterAll(async () => {
  await service?.stop();
});

function get(agent: Agent | undefined, path: string): Promise<number> {
  return new Promise((answered, failed) => {
    const call = request(`${service.url}${path}`, { agent, headers: { apikey: PUBLISHABLE_KEY } }, (response) => {
      response.resume();
      response.on('end', () => answered(response.statusCode ?? 0));
    });
    call.on('error', failed);
    call.end();
  });
}

function openSocket(): Promise<Socket> {
  return new Promise((opened, failed) => {
    const socket = connect(service.port, '127.0.0.1', () => opened(socket));
    socket.on('error', failed);
  });
}

it('backs off while out of files and keeps serving open connections', async () => {
  // One connection opened before the flood, kept alive across requests.
  const kept = new Agent({ keepAlive: true, maxSockets: 1 });
  expect(await get(kept, '/rest/v1/instruments?select=id&limit=1')).toBe(200);

  // Far more connections than the limit: the kernel completes them all, the service can take only some.
  const flood = await Promise.all(Array.from({ length: 120 }, openSocket));
  // The connections the service took answer a request; that one answer means its accept loop has run into
  // the limit by now.
  const taken = flood[0]!;
  const firstAnswer = new Promise<void>((answered) => taken.once('data', () => answered()));
  taken.write(`GET /rest/v1/instruments?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: ${PUBLISHABLE_KEY}\r\n\r\n`);
  await firstAnswer;

  // Over a quiet spell, spinning on the failed accept would burn most of a core (even sharing the machine
  // with a dozen other busy processes, a few tenths of a second); waiting for room costs next to nothing.
  const cpuBefore = cpuSecondsOf(service);
  await new Promise((spell) => setTimeout(spell, 4000));
  expect(cpuSecondsOf(service) - cpuBefore).toBeLessThan(0.2);

  // The open connection is served all along, each answer at once.
  for (let i = 0; i < 20; i++) {
    const started = performance.now();
    expect(await get(kept, '/rest/v1/instruments?select=id&limit=1')).toBe(200);
    expect(performance.now() - started).toBeLessThan(1000);
  }

  // Once the flood goes away, new connections are served again.
  for (const socket of flood) socket.destroy();
  expect(await get(undefined, '/rest/v1/instruments?select=id&limit=1')).toBe(200);
  kept.destroy();
}, 30_000);
