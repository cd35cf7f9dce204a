// A crash (SIGKILL) in the middle of a burst of writes loses no acknowledged row and leaves a sound file.

import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { afterAll, describe, expect, it } from 'vitest';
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
    const writer = async (lane: number) => {
      for (let i = 0; !stop; i++) {
        const { data, error } = await client
          .from('ledger_entries')
          .insert({ kind: 'expense', amount_krw: 1000 + i, category: '식비', memo: `lane ${lane} #${i}`, occurred_on: '2025-03-01' })
          .select('id')
          .single();
        if (error || !data) return;
        acknowledged.push(data.id);
      }
    };
    const lanes = [0, 1, 2, 3].map(writer);
    while (acknowledged.length < 150) await new Promise((r) => setTimeout(r, 5));
    await service.kill();
    stop = true;
    await Promise.all(lanes);

    service = await startService({ dataDir });
    const again = clientFor(service);
    expect((await again.auth.signInWithPassword({ email, password })).error).toBeNull();
    const { data } = await again.from('ledger_entries').select('id');
    const stored = new Set(data!.map((row) => row.id));
    expect(acknowledged.filter((id) => !stored.has(id))).toEqual([]);
    const check = execFileSync('sqlite3', [join(dataDir, 'neugeut.db'), 'PRAGMA integrity_check;']).toString().trim();
    expect(check).toBe('ok');
  });
});
