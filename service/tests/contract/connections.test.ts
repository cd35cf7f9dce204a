// More connections than the service may have open files: it waits for room instead of spinning, and goes
// on serving the connections it already has.

import { spawn } from 'node:child_process';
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

// Resolves once the service has written the text to its error output.
function untilErrorOutput(text: string): Promise<void> {
  return new Promise((written) => {
    const look = () => {
      if (!service.errorOutput().includes(text)) return;
      service.process.stderr!.off('data', look);
      written();
    };
    service.process.stderr!.on('data', look);
    look();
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

  // Far more connections than the limit: the kernel completes them all, the service can take only some,
  // and says so once it has run out of files.
  const outOfFiles = untilErrorOutput('no room for another connection');
  const flood = await Promise.all(Array.from({ length: 120 }, openSocket));
  await outOfFiles;
  // The connections the service took answer a request.
  const taken = flood[0]!;
  const firstAnswer = new Promise<void>((answered) => taken.once('data', () => answered()));
  taken.write(`GET /rest/v1/instruments?select=id&limit=1 HTTP/1.1\r\nHost: x\r\napikey: ${PUBLISHABLE_KEY}\r\n\r\n`);
  await firstAnswer;

  // Over a quiet spell, spinning on the failed accept would keep the service as busy as a loop that only
  // spins; waiting for room costs next to nothing. The spell lasts until such a loop, run beside it, has
  // had half a second of processor time, so it is as long as it needs to be on a busy machine too.
  const spinner = spawn('sh', ['-c', 'while :; do :; done'], { stdio: 'ignore' });
  try {
    const serviceBefore = cpuSecondsOf(service.process);
    const spinnerBefore = cpuSecondsOf(spinner);
    while (cpuSecondsOf(spinner) - spinnerBefore < 0.5) await new Promise((poll) => setTimeout(poll, 50));
    const spun = cpuSecondsOf(spinner) - spinnerBefore;
    expect(cpuSecondsOf(service.process) - serviceBefore).toBeLessThan(spun / 5);
  } finally {
    spinner.kill('SIGKILL');
  }

  // The open connection is served all along, each answer at once rather than after a pause of accepting.
  const started = performance.now();
  for (let i = 0; i < 20; i++) expect(await get(kept, '/rest/v1/instruments?select=id&limit=1')).toBe(200);
  // A generous bound, as no event tells "at once": a service that held its answers until its next try to
  // accept would take a pause of a second for each, twenty seconds in all; these answers take milliseconds.
  expect(performance.now() - started).toBeLessThan(10_000);

  // Once the flood goes away, new connections are served again.
  for (const socket of flood) socket.destroy();
  expect(await get(undefined, '/rest/v1/instruments?select=id&limit=1')).toBe(200);
  kept.destroy();
}, 60_000);
