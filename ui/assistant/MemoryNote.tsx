import { useState } from 'react';
import type { MemoryNote as MemoryNoteRecord } from './turns';
import type { CardResult } from './useConversation';

export interface MemoryNoteProps {
  memory: MemoryNoteRecord;
  onForget: (memoryId: string) => CardResult;
}

export function MemoryNote({ memory, onForget }: MemoryNoteProps) {
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  if (memory.deleted) {
    return (
      <div className="memory-note is-deleted">
        지웠어 · <s>{memory.content}</s>
      </div>
    );
  }

  async function handleForget() {
    setBusy(true);
    setError(null);
    const result = await onForget(memory.id);
    setBusy(false);
    setError(result);
  }

  return (
    <div className="memory-note">
      <span>기억했어 · {memory.content}</span>
      <button type="button" className="memory-note__forget" disabled={busy} onClick={() => void handleForget()}>
        지우기
      </button>
      {error ? <span className="memory-note__error">{error}</span> : null}
    </div>
  );
}
