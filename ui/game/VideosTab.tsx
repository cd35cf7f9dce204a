import { useState, type KeyboardEvent } from 'react';
import { Button } from '../foundation/Button';
import { ErrorLine } from '../foundation/Field';
import { invoke, isInHost, openLink } from '../foundation/host';
import type { ChampionEntry } from './champions';
import { NO_MESSAGE_FAILURE } from './gameData';
import {
  cleanSearchText,
  isYouTubeAddress,
  readVideoTarget,
  searchAddress,
  videoSuggestions,
  writeVideoTarget,
  type VideoTarget,
} from './videos';

/** The host's refusal is its own text; anything else shows its message, or a general line. */
function openingFailure(failure: unknown): string {
  if (typeof failure === 'string') return failure;
  if (failure instanceof Error && failure.message !== '') return failure.message;
  return NO_MESSAGE_FAILURE;
}

/**
 * Ready-made YouTube searches for the chosen champion and a search of one's own, opened in the host's
 * video window (above the game) or in the default browser.
 */
export function VideosTab({ champion }: { champion: ChampionEntry | null }) {
  const [text, setText] = useState('');
  const [target, setTarget] = useState<VideoTarget>(readVideoTarget);
  const [error, setError] = useState<string | null>(null);
  const suggestions = videoSuggestions(champion);
  const name = champion?.name.trim() ?? '';
  const cleaned = cleanSearchText(text);

  function open(url: string) {
    setError(null);
    if (!isYouTubeAddress(url)) return;
    if (isInHost() && target === 'window') {
      invoke('open_video', { url }).catch((failure: unknown) => setError(openingFailure(failure)));
      return;
    }
    openLink(url);
  }

  function searchOwn() {
    if (cleaned !== '') open(searchAddress(cleaned));
  }

  function handleKeyDown(event: KeyboardEvent<HTMLInputElement>) {
    if (event.key !== 'Enter' || event.nativeEvent.isComposing || event.keyCode === 229) return;
    event.preventDefault();
    searchOwn();
  }

  function handleTarget(browser: boolean) {
    const next: VideoTarget = browser ? 'browser' : 'window';
    setTarget(next);
    writeVideoTarget(next);
  }

  return (
    <div className="game__section">
      <p className="game__note">
        {name !== '' ? `${name} 영상을 유튜브에서 찾아요` : '챔피언을 고르면 그 챔피언 영상으로 찾아요. 지금은 증바람 전체로'}
      </p>
      <div className="game__videos">
        {suggestions.map((suggestion) => (
          <button key={suggestion.kind} type="button" className="game__video" onClick={() => open(suggestion.url)}>
            <strong>{suggestion.label}</strong>
            <small>{suggestion.query}</small>
          </button>
        ))}
      </div>
      <div className="game__video-search">
        <input
          className="field__input"
          type="search"
          aria-label="직접 찾기"
          placeholder="직접 찾기 (예: 이즈리얼 칼바람 장인)"
          value={text}
          onChange={(event) => setText(event.target.value)}
          onKeyDown={handleKeyDown}
        />
        <Button variant="weak" disabled={cleaned === ''} onClick={searchOwn}>
          찾기
        </Button>
      </div>
      <label className="game__video-target">
        <input type="checkbox" checked={target === 'browser'} onChange={(event) => handleTarget(event.target.checked)} />
        영상 창 대신 브라우저로 열기
      </label>
      {error !== null ? <ErrorLine>{error}</ErrorLine> : null}
      <p className="game__source">
        {target === 'window' ? '영상 창은 다른 창 위에 떠 있어요. 다 보면 닫으면 돼요. ' : ''}검색 결과·재생은 YouTube 화면 그대로예요
      </p>
    </div>
  );
}
