import './updates.css';
import { useEffect, useState, useSyncExternalStore } from 'react';
import { Button } from './Button';
import {
  bridgeUpdateHost,
  downloadingText,
  isUpdateButtonDisabled,
  updateButtonLabel,
  UpdateController,
  type UpdateHost,
  type UpdateState,
} from './updates';

/**
 * One update controller for as long as the calling layout lives: its automatic checks start with it
 * (inside the host only) and stop when it goes away.
 */
export function useUpdateController(host: UpdateHost = bridgeUpdateHost): [UpdateController, UpdateState] {
  const [controller] = useState(() => new UpdateController(host));
  useEffect(() => controller.start(), [controller]);
  const state = useSyncExternalStore(
    (listener) => controller.subscribe(listener),
    () => controller.state,
  );
  return [controller, state];
}

/** The banner at the top of the content column: an offer, a download under way, or a failure. */
export function UpdateBanner({ controller, state }: { controller: UpdateController; state: UpdateState }) {
  switch (state.status) {
    case 'available':
      return (
        <div className="update-banner" role="status">
          <span className="update-banner__text">
            새 버전 <b>v{state.version}</b>이 있어요{state.notes !== null ? ` · ${state.notes}` : ''}. 받으면 앱이 잠깐
            꺼졌다 다시 켜져요
          </span>
          <Button className="update-banner__install" onClick={() => void controller.install()}>
            지금 업데이트
          </Button>
          <button type="button" className="update-banner__later" onClick={() => controller.dismiss()}>
            나중에
          </button>
        </div>
      );
    case 'downloading':
      return (
        <div className="update-banner" role="status">
          <span className="update-banner__text">{downloadingText(state.version, state.percent)}</span>
        </div>
      );
    case 'error':
    case 'unavailable':
      // A failure is an alert; a copy that never updates itself is only a note. Both can be put away.
      return (
        <div
          className={state.status === 'error' ? 'update-banner is-error' : 'update-banner'}
          role={state.status === 'error' ? 'alert' : 'status'}
        >
          <span className="update-banner__text">{state.message}</span>
          <button type="button" className="update-banner__close" onClick={() => controller.dismiss()}>
            닫기
          </button>
        </div>
      );
    case 'idle':
    case 'checking':
    case 'latest':
      return null;
  }
}

/** The sidebar's update button at the end of the version line. */
export function UpdateButton({ controller, state }: { controller: UpdateController; state: UpdateState }) {
  return (
    <button
      type="button"
      className="update-button"
      disabled={isUpdateButtonDisabled(state.status)}
      onClick={() => void controller.check(true)}
    >
      {updateButtonLabel(state.status)}
    </button>
  );
}
