import { afterAll, beforeAll, expect, it } from 'vitest';
import { signedUpClient, startService, type RunningService } from '../../service/tests/support/service';
import { readProfile, updateProfile } from './profileData';

// Against the real local service, through the real client.
let service: RunningService;

beforeAll(async () => {
  service = await startService();
}, 60_000);

afterAll(async () => {
  await service?.stop();
});

it('reads the one row, updates it with a fresh updated_at and answers the row read back', async () => {
  const { client, userId } = await signedUpClient(service);
  const read = await readProfile(client);
  expect(read).toMatchObject({ ok: true, row: { id: userId, nickname: null, onboarded_at: null } });

  const stamp = async () => (await client.from('profiles').select('updated_at').single()).data?.updated_at as string;
  const before = await stamp();
  await new Promise((resolve) => setTimeout(resolve, 5));
  const row = await updateProfile(userId, { nickname: '민수', autosave: true }, client);
  expect(row).toMatchObject({ id: userId, nickname: '민수', autosave: true, honorific: 'none' });
  expect(Date.parse(await stamp())).toBeGreaterThan(Date.parse(before));
});

it('raises the service refusal as a Korean sentence and changes nothing', async () => {
  const { client, userId } = await signedUpClient(service);
  await expect(updateProfile(userId, { honorific: 'boss' as never }, client)).rejects.toThrow(/^저장하지 못했어요: .+/);
  const read = await readProfile(client);
  expect(read.ok && read.row.honorific).toBe('none');
});

it('reports a failed read with the service message', async () => {
  const { client } = await signedUpClient(service);
  await client.auth.signOut();
  const read = await readProfile(client);
  expect(read).toEqual({ ok: false, error: expect.stringMatching(/^프로필을 불러오지 못했어요: .+/) });
});
