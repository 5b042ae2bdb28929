#pragma once
// Bullet's dynamics world with three changes. First, how each island finds its joints. Bullet sorts
// the joints by island and then, for every island, scans the sorted list from the start for the
// island's first joint and on to the end to count them, which is islands × joints per step. A
// battle's ragdolls are mostly islands of their own (1 000 islands, 10 000 joints at 500 a side):
// that scan alone took an eighth of the step. Here each joint's island is read once, the joints
// are sorted with it in Bullet's sort (its comparisons read both joints' bodies every time; the
// same comparisons give the same order) and each island's run is found by binary search; the
// islands, joints and batches handed to the solver are the same, in the same order, so the
// simulation is the same to the bit.
//
// Second, who solves them. The batches (islands gathered up to the solver's minimum batch size, as
// Bullet gathers them, except that an island of that size stands alone) are solved on the worker
// pool, one solver per thread. A batch leaves the bodies of every other batch alone except the
// kinematic ones (a resting ragdoll's muscles): the solver stamps each kinematic body it meets with
// its own index for the length of a batch, so batches that meet one kinematic body go to one
// solver, in their order. Static bodies stand for the solver's own fixed body and are only read.
// Which batches go together depends on the scene alone, never on the number of threads, so the
// step is the same to the bit on any of them.
//
// Third, what a fast body's continuous-collision sweeps look at. Bullet sweeps each body that
// moves farther than its threshold in a step twice (once for predictive contacts, once to clamp
// its motion) against every object of the world. A ragdoll's muscles sweep so that a hard hit does
// not carry a forearm through the ground; in a melee hundreds of swinging limbs swept through
// thousands of moving muscles, and those meet each other in the discrete step anyway. The sweeps
// here look only at the broadphase's set of objects that stand still (the ground, walls, static
// props, sleeping bodies: what has not moved for two steps).
//
// Fourth, the per-body parts of the step go on the worker pool: each body's damping and predicted
// motion, and the integration of every body that does not sweep. The sweeps stay on the calling
// thread in the bodies' order, because Bullet's tree walks its nodes on one shared stack; a sweep
// sees each body it meets as Bullet's serial loop would, moved if the body comes before the swept
// one and not yet moved if it comes after. Waking the pool's threads costs about as much as the
// work of a loop here, so the step makes two loops, not four. A broadphase whose queries write
// nothing lets the sweeps go on the pool too (setSweepsOnPool). The walks Bullet's step makes
// around those (weight before, motion states and forces after) ride along with the pool's walks
// at the step's start and end. On one thread (or none) Bullet's own loops run.
//
// Fifth, the islands. Bullet numbers the dynamic objects, unites the two sides of every pair, of
// every predictive contact and of every joint, in that order, and tags each object with its
// island's root, walking tens of thousands of objects and pairs one by one. Here the walks that
// only read are done where the pool's threads hold the objects anyway: which objects are dynamic
// and which two bodies each joint unites in the kinematic walk at the step's start (the joints
// alone were most of the islands' time: three cold objects each), which two each pair unites in the
// narrowphase (ParallelDispatcher::islandLinksOf). The unions then run on the calling thread over
// those compact lists, in Bullet's order, so that every island keeps the root (its number, which
// orders the islands and their manifolds) it has in Bullet. Loops of their own on the pool did
// not pay: on a loaded machine waking the threads cost more than the walks.
//
// Sixth, what follows the unions. Bullet then tags every object, sorts its union-find, settles
// each island's sleep, walks the manifolds (an awake kinematic body wakes what it touches), sorts
// the manifolds kept by island in its quicksort and walks the islands, all on one thread, reading
// each body and manifold cold, more than once. Here one walk on the pool tags the objects and notes
// what each object, manifold and joint asks of the walks after (an island's bodies are then listed
// together, in another order than Bullet's: the solver sets each body up alone, so the order
// changes no bit). Those walks run over the compact notes in Bullet's order; the sleep settled
// from them writes only the bodies it changes; the two quicksorts (manifolds and joints) are
// Bullet's own step for step, their first partitions made before the pool sorts the ranges left.
// What ties batches to one solver comes from the same notes.
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "platform/physics/detail/parallel_dispatcher.h"

namespace bs {
class WorkerPool;
}

namespace bs::physics::detail {

// Bullet's quicksort (btAlignedObjectArray::quickSort), step for step: the same comparisons and
// swaps leave equal keys in the same order, which is the order the solver sees. Sorting a key of
// the island and a place, not the manifolds or joints themselves, reads nothing cold. The ranges
// Bullet's recursion splits into never meet, so the pool may sort them apart: the result is the
// same to the bit.
struct IslandKey {
  int island = 0;
  int index = 0;  // the manifold's or joint's place before the sort
};
struct KeysToSort {
  IslandKey* keys;
  int count;
};
void sortLikeBullet(std::initializer_list<KeysToSort> arrays, WorkerPool* workers);

// What one step hands the solver: its batches, each a run of bodies, contact manifolds and joints,
// and the groups of batches that must share a solver.
class SolverBatches {
 public:
  // What group() reads of an object: whether the solver keeps a body for it and where.
  static constexpr int kNoSolverBody = -1;
  static constexpr int kOutOfWorld = -2;
  static int solverSlotOf(const btCollisionObject& object);  // kNoSolverBody, kOutOfWorld or the world index
  struct SlotPair {
    int a = kNoSolverBody, b = kNoSolverBody;  // a manifold's two bodies, or a joint's
  };

  void clear();
  // Adds to the open batch; close() ends it (an empty batch is dropped).
  void add(btCollisionObject* const* bodies, int numBodies, btPersistentManifold* const* manifolds, int numManifolds,
           btTypedConstraint* const* joints, int numJoints);
  // The same, with the slots of every body, manifold and joint as solverSlotOf gives them: group()
  // then reads no object, if every batch was added so.
  void addWithSlots(btCollisionObject* const* bodies, const int* bodySlots, int numBodies,
                    btPersistentManifold* const* manifolds, const SlotPair* manifoldSlots, int numManifolds,
                    btTypedConstraint* const* joints, const SlotPair* jointSlots, int numJoints);
  void close();
  int openRows() const;  // manifolds and joints in the open batch

  // Gathers batches that meet one solver body (a kinematic one, or a dynamic one twice over) into
  // groups. Each collision object's world array index lies in [0, objectCount), or is -1 for a
  // body out of the world.
  void group(int objectCount);
  int batchCount() const { return static_cast<int>(batches_.size()); }
  int groupCount() const { return static_cast<int>(groupStart_.size()) - 1; }
  // The batches of group g, in the order they were made.
  const int* groupBegin(int g) const { return groupBatches_.data() + groupStart_[g]; }
  const int* groupEnd(int g) const { return groupBatches_.data() + groupStart_[g + 1]; }
  // Manifolds and joints of group g: what its solve costs, roughly.
  int groupRows(int g) const { return groupRows_[g]; }

  void solve(int batch, btConstraintSolver& solver, const btContactSolverInfo& info, btIDebugDraw* debugDraw,
             btDispatcher& dispatcher) const;

 private:
  struct Batch {
    int firstBody = 0, firstManifold = 0, firstJoint = 0;
    int endBody = 0, endManifold = 0, endJoint = 0;
  };
  void meet(int slot, int batch);
  void meetSlotsOf(const Batch& batch, int b);
  void meetObjectsOf(const Batch& batch, int b);
  int root(int batch);

  std::vector<btCollisionObject*> bodies_;
  std::vector<btPersistentManifold*> manifolds_;
  std::vector<btTypedConstraint*> joints_;
  std::vector<Batch> batches_;
  bool slotted_ = true;  // every batch came with its slots
  std::vector<int> bodySlots_;
  std::vector<SlotPair> manifoldSlots_;
  std::vector<SlotPair> jointSlots_;
  Batch open_;
  std::vector<int> parent_;       // union-find over batches, a root is its group's first batch
  std::vector<int> lastBatchOf_;  // by world array index: the batch that last met the body, or -1
  std::vector<int> touched_;      // indices set in lastBatchOf_ this step
  int outOfWorldSlot_ = 0;        // lastBatchOf_'s slot for the bodies out of the world
  std::vector<int> groupOf_;      // by batch
  std::vector<int> groupStart_;   // group g's batches are groupBatches_[groupStart_[g], groupStart_[g + 1])
  std::vector<int> groupBatches_;
  std::vector<int> groupRows_;
  std::vector<int> cursor_;
};

// What a broadphase shows the continuous-collision sweeps: while showOnlyStill() is in force (until
// the matching showAll()), its queries see only the objects that stand still.
class StillSweeps {
 public:
  virtual ~StillSweeps() = default;
  virtual void showOnlyStill() = 0;
  virtual void showAll() = 0;
};

// Bullet's tree broadphase keeps moving boxes in one tree (set 0) and still ones in another (set 1);
// a sweep walks both. While only the still are shown the moving tree reads as empty. Nothing else
// reads the tree during the two phases that sweep: boxes are set before them and pairs found
// before them.
class TreeStillSweeps : public StillSweeps {
 public:
  explicit TreeStillSweeps(btDbvtBroadphase& tree) : tree_(tree) {}
  void showOnlyStill() override;
  void showAll() override;

 private:
  btDbvtBroadphase& tree_;
  btDbvtNode* movingRoot_ = nullptr;
};

class IslandWorld : public btDiscreteDynamicsWorld {
 public:
  IslandWorld(btDispatcher* dispatcher, btBroadphaseInterface* broadphase, btConstraintSolver* solver,
              btCollisionConfiguration* configuration);
  ~IslandWorld() override;

  // The threads that solve the batches; null (or one thread) solves them on the caller.
  void setWorkers(WorkerPool* workers) { workers_ = workers; }
  // What hides the moving objects from the sweeps; null lets them see everything.
  void setStillSweeps(StillSweeps* stillSweeps) { stillSweeps_ = stillSweeps; }
  // Whether the broadphase takes boxes from several threads at once: then the boxes are set on
  // the workers.
  void setBoxesOnWorkers(bool onWorkers) { boxesOnWorkers_ = onWorkers; }
  void updateAabbs() override;
  // With the workers: the weight goes on in saveKinematicState's walk, and the motion states are
  // told after clearForces' (see island_world.cpp), once a step.
  void applyGravity() override;
  void synchronizeMotionStates() override;
  void clearForces() override;
  // Lets the continuous-collision sweeps (predictive contacts and motion clamping) run on the
  // workers: only for a broadphase whose queries share nothing they write (Bullet's tree walks on
  // one stack). A step whose clamping sweeps met a body out of its turn sweeps again in turn, so
  // the result stays Bullet's.
  void setSweepsOnPool(bool onPool) { sweepsOnPool_ = onPool; }
  struct IslandJoint {
    int island = -1;
    btTypedConstraint* joint = nullptr;
  };

  // The world's dynamic and kinematic bodies (Bullet keeps the list; it holds no static object).
  const btAlignedObjectArray<btRigidBody*>& movingBodies() const { return m_nonStaticRigidBodies; }

 protected:
  void saveKinematicState(btScalar timeStep) override;
  void predictUnconstraintMotion(btScalar timeStep) override;
  void solveConstraints(btContactSolverInfo& solverInfo) override;
  void integrateTransforms(btScalar timeStep) override;
  void createPredictiveContacts(btScalar timeStep) override;
  void calculateSimulationIslands() override;

 private:
  friend class InOrderSweep;
  WorkerPool* pool() const;  // the workers if a loop is worth spreading over them, else null
  bool canSolveApart(const btContactSolverInfo& info) const;
  void solveBatches(btContactSolverInfo& info);
  // Bullet's buildIslands and processIslands on the islands calculateSimulationIslands noted: see
  // island_world.cpp.
  void buildAndProcessNotedIslands(WorkerPool& workers, btContactSolverInfo& info);
  struct ManifoldNote {
    int island = -1;
    int first = -1, second = -1;  // its bodies' world array indices
    uint8_t flags = 0;            // ManifoldFlag bits
    SolverBatches::SlotPair slots;
  };
  ManifoldNote noteManifold(const btPersistentManifold& manifold) const;
  bool sleepsAfterIslandsSettle(int index, bool sleepsItself) const;
  void settleIslands();
  bool wakeNoting(const btCollisionObject& object);
  int noteManifolds();
  void walkNotedIslands(btContactSolverInfo& info, int islandManifolds);
  void noteIslandBodies(int dynamicCount);
  void noteJoint(int joint);
  void tagIslands(int dynamicCount);
  void tagObject(int object);
  int islandTagOf(const btCollisionObject& object) const;
  btConstraintSolver& solverOfThread(int thread);
  // Whether Bullet sweeps the body's motion to `predicted`, and the bodies that do, in order.
  bool sweeps(const btRigidBody& body, const btTransform& predicted) const;
  void listSweeping();
  // Where the k-th sweeping body ends its motion (in ends_[k]); whether it saw every body it met
  // in turn. In turn, it is made to; endSwept moves the body there.
  bool sweepEnd(int k, btScalar timeStep, bool inTurn);
  void endSwept(int k);
  bool sweepOnPool(WorkerPool& workers, btScalar timeStep);
  void sweepInTurn(btScalar timeStep);
  struct PredictiveHit {
    const btCollisionObject* object = nullptr;  // null: no hit
    btScalar fraction = 1;
    btVector3 normal;
  };
  void predictiveSweepsOnPool(WorkerPool& workers);
  void addPredictiveContact(btRigidBody& body, const PredictiveHit& hit);
  // Whether a sweep of body `order` sees body `other` (positions in m_nonStaticRigidBodies) as
  // Bullet's serial loop would; if `hide`, a move made early is put back until unhide().
  bool seenInTurn(int other, int order, bool hide);
  void unhide();

  // Per step, by position in m_nonStaticRigidBodies: how the body moves, where it goes and where it
  // stood; the positions of the sweeping ones, in order; the moves hidden from the current sweep.
  enum class Motion : uint8_t { kNone, kSweeps, kMoved, kHidden };
  std::vector<Motion> motion_;
  std::vector<btTransform> predicted_;
  std::vector<btTransform> from_;
  std::vector<int> sweeping_;
  std::vector<int> hidden_;
  struct SweptEnd {
    btTransform to;
    bool hit = false;
  };
  std::vector<SweptEnd> ends_;  // by place in sweeping_
  std::vector<PredictiveHit> hits_;  // the same
  std::vector<btRigidBody*> sweptBodies_;
  std::vector<int> orderOf_;  // by world array index: the position in m_nonStaticRigidBodies, or -1

  // The islands' union-find, over world array indices; per object, whether it is dynamic (Bullet
  // numbers those) and its number.
  int findIsland(int object);
  void uniteIslands(const btCollisionObject& a, const btCollisionObject& b);
  void uniteIslands(int a, int b);  // world array indices
  static constexpr int kJointOutOfWorld = -2;
  static IslandLink islandLinkOf(const btTypedConstraint& joint);
  // Per joint, what it unites, noted by saveKinematicState's walk on the pool (a joint is three
  // cold objects, and the unions must go one by one on the calling thread).
  std::vector<IslandLink> jointLinks_;
  std::vector<uint8_t> dynamic_;
  bool dynamicNoted_ = false;  // saveKinematicState filled dynamic_ and jointLinks_ in this step
  bool gravityApplied_ = false;  // ... and gave the bodies their weight
  bool syncPending_ = false;     // the motion states are told at clearForces
  std::vector<int> tagOf_;
  // Noted by the pool's calculateSimulationIslands for solveConstraints: per object (world array
  // index) its island (-1: none) and activation state; per island whether a body of it is awake
  // (so the island stays awake), was woken by a kinematic body's contact since, and where its
  // bodies start in islandBodies_ (which lists them by island, each island in the world's order).
  bool islandsNoted_ = false;
  int islandCount_ = 0;
  std::vector<int> islandOfObject_;
  std::vector<uint8_t> stateOf_;
  std::vector<int> solverSlotOf_;  // of the dynamic ones, as SolverBatches takes it
  std::vector<uint8_t> islandAwake_;
  std::vector<uint8_t> islandWoken_;
  std::vector<int> islandStart_;
  std::vector<int> cursor_;  // per island, where its next body goes while they are listed
  std::vector<btCollisionObject*> islandBodies_;
  std::vector<int> islandBodySlots_;  // their solver slots
  std::vector<SolverBatches::SlotPair> jointSlots_;        // by place in m_constraints
  std::vector<SolverBatches::SlotPair> sortedJointSlots_;  // by place in m_sortedConstraints
  std::vector<SolverBatches::SlotPair> touchingSlots_;
  std::vector<ManifoldNote> manifoldNotes_;        // by place in the dispatcher
  std::vector<IslandKey> manifoldKeys_;            // the manifolds solved, by island once sorted
  std::vector<IslandKey> jointKeys_;               // the joints, likewise
  std::vector<btPersistentManifold*> islandManifolds_;  // manifoldKeys_' manifolds, in their order
  std::vector<btPersistentManifold*> touching_;
  std::vector<int> islandParent_;
  bool sweepsPlanned_ = false;  // predictUnconstraintMotion listed the sweeping bodies for this step
  bool sweepsOnPool_ = false;

  StillSweeps* stillSweeps_ = nullptr;
  bool boxesOnWorkers_ = false;
  WorkerPool* workers_ = nullptr;
  btAlignedObjectArray<IslandJoint> islandJoints_;  // the joints with their islands, sorted by island
  std::vector<int> sortedIslands_;                  // the islands of m_sortedConstraints, by place
  std::vector<int> largestFirst_;  // groups by falling cost, so that no big one starts last
  SolverBatches batches_;
  // Solvers for the pool's threads past the first, which uses the world's own.
  std::vector<std::unique_ptr<btSequentialImpulseConstraintSolver>> helpers_;
};

}  // namespace bs::physics::detail
