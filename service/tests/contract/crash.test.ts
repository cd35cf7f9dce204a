// A crash (SIGKILL) in the middle of a burst of writes loses no acknowledged row and leaves a sound file.

import { execFileSync } from 'node:child_process';
import { existsSync, rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
import { onPostgres } from '../support/postgres';
import { clientFor, freshDataDir, type RunningService, signedUpClient, startService } from '../support/service';

const dataDir = freshDataDir();
let service: RunningService | undefined;
afterAll(async () => {
  await service?.stop();
  rmSync(dataDir, { recursive: true, force: true });
});

describe('crash safety', () => {
  it('keeps every acknowledged insert after a kill -9 and restart', async () => {
    service = await startService({ dataDir });
    const { client, email, password } = await signedUpClient(service);
    const acknowledged: string[] = [];
    let stop = false;
    let enoughAcknowledged!: () => void;
    const burstUnderWay = new Promise<void>((resolve) => (enoughAcknowledged = resolve));
    const writer = async (lane: number) => {
      for (let i = 0; !stop; i++) {
        const { data, error } = await client
          .from('ledger_entries')
          .insert({ kind: 'expense', amount_krw: 1000 + i, category: '식비', memo: `lane ${lane} #${i}`, occurred_on: '2025-03-01' })
          .select('id')
          .single();
        if (error || !data) return;
        acknowledged.push(data.id);
        if (acknowledged.length === 150) enoughAcknowledged();
      }
    };
    const lanes = [0, 1, 2, 3].map(writer);
    // A writer that fails ends its lane: then the burst never gets under way, and the test says so.
    await Promise.race([burstUnderWay, Promise.all(lanes)]);
    expect(acknowledged.length).toBeGreaterThanOrEqual(150);
    await service.kill();
    stop = true;
    await Promise.all(lanes);

    service = await startService({ dataDir });
    const again = clientFor(service);
    expect((await again.auth.signInWithPassword({ email, password })).error).toBeNull();
    const { data } = await again.from('ledger_entries').select('id');
    const stored = new Set(data!.map((row) => row.id));
    expect(acknowledged.filter((id) => !stored.has(id))).toEqual([]);
  });

  // Runs after the crash above. PostgreSQL keeps its data in its own server, which the kill never touched.
  it.skipIf(onPostgres())('leaves a sound SQLite data file (SQLite only)', () => {
    const file = join(dataDir, 'neugeut.db');
    // sqlite3 answers "ok" for a file that is not there, as an empty database.
    expect(existsSync(file), `${file} is missing`).toBe(true);
    const check = execFileSync('sqlite3', ['-readonly', file, 'PRAGMA integrity_check;']).toString().trim();
    expect(check).toBe('ok');
  });
});
